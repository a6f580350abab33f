// The poem's text in the submission sheet: 10 to 20 lines, its type shrinking from 18 down to 12 as
// the text grows, filled and dense like the other fields.
import QtQuick
import QtQuick.Controls
import Norvind.Poems
import Norvind.Theme

ScrollView {
    id: view
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    readonly property int lines: Math.max(1, area.lineCount)
    implicitHeight: Math.min(20, Math.max(10, lines)) * 18 * 1.35 + 20

    TextArea {
        id: area
        wrapMode: TextEdit.Wrap
        color: Theme.text
        placeholderTextColor: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.55)
        font.family: activeFocus || text.length > 0 ? Theme.fontFamily : PoemFonts.hint
        // Shrinks one step for each two lines beyond ten, down to 12.
        font.pixelSize: Math.max(12, 18 - Math.max(0, Math.floor((view.lines - 10) / 2)))
        padding: 10
        background: Rectangle {
            radius: 5
            color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06)
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 2
                color: Theme.primary
                visible: area.activeFocus
            }
        }
    }
}
