// The poems as a scrolling list of tinted cards: title, author, the start of the text, likes and
// whether there is a recording. Nearing the end asks for the next page, at most every 500 ms.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui

ListView {
    id: list
    property PoemListModel poems
    property int filter: PoemBlocBridge.DateDescending
    property bool busy: false
    signal fetchNext()

    model: poems
    spacing: 8
    clip: true
    bottomMargin: 100 // the floating button must not hide the last entry
    onContentYChanged: {
        if (busy || contentHeight <= 0)
            return
        if (contentY + height >= contentHeight - 200) {
            busy = true
            list.fetchNext()
            release.restart()
        }
    }
    Timer {
        id: release
        interval: 500
        onTriggered: list.busy = false
    }

    delegate: ItemDelegate {
        id: row
        required property PoemEntry entry
        required property int index
        objectName: "poemListEntry"
        width: list.width
        padding: 14
        onClicked: PoemPages.openFullScreen(row.index, list.filter)
        background: Rectangle {
            radius: 12
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
        }
        contentItem: RowLayout {
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                UserText {
                    Layout.fillWidth: true
                    text: row.entry ? row.entry.title : ""
                    color: Theme.text
                    font.family: PoemFonts.title
                    font.bold: true
                    font.pixelSize: 20
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                UserText {
                    Layout.fillWidth: true
                    text: row.entry ? row.entry.author : ""
                    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.7)
                    font.family: PoemFonts.titleSemiBold
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                UserText {
                    Layout.fillWidth: true
                    text: row.entry ? row.entry.excerpt : ""
                    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                    font.pixelSize: 13
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                RowLayout {
                    spacing: 6
                    SvgIcon { path: "favorite"; color: Theme.liked; size: 16 }
                    Text { text: row.entry ? row.entry.likes : 0; color: Theme.text; font.pixelSize: 13 }
                    SvgIcon { visible: row.entry !== null && row.entry.hasMedia; path: "volume"; color: Theme.text; size: 16 }
                    Text { visible: row.entry !== null && row.entry.hasMedia; text: "Audio"; color: Theme.text; font.pixelSize: 13 }
                }
            }
            SvgIcon {
                path: "arrowForward"
                color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                size: 18
            }
        }
    }
}
