// One poem full screen: title and author, the like, share and report buttons, the text (in Marmelad,
// selectable, with "Гочдан" first in its selection menu to look the selected word up), the social
// link and, when the poem has a recording, its player.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui

Flickable {
    id: details
    property PoemEntry poem
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 40)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        width: details.width
        height: details.contentHeight
        spacing: 0

        Item { Layout.fillHeight: true }
        UserText {
            objectName: "poemTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: details.poem ? details.poem.title : ""
            color: Theme.text
            font.family: PoemFonts.title
            font.bold: true
            font.pixelSize: 30
        }
        UserText {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: details.poem ? details.poem.author : ""
            color: Theme.text
            font.family: PoemFonts.title
            font.bold: true
            font.pixelSize: 20
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            Layout.maximumWidth: 200
            Layout.topMargin: 6
            spacing: 0
            FullScreenLikeButton {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                poem: details.poem
            }
            Rectangle { width: 1; height: 24; color: Theme.muted }
            IconButton {
                objectName: "shareButton"
                Layout.fillWidth: true
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    SvgIcon { anchors.centerIn: parent; path: "share"; color: Theme.muted }
                }
                onClicked: details.poem.share()
            }
            Rectangle { width: 1; height: 24; color: Theme.muted }
            ReportButton {
                Layout.fillWidth: true
                poem: details.poem
            }
        }
        Item { Layout.fillHeight: true }

        ScrollView {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(350, details.width - 32)
            Layout.preferredHeight: Math.min(450, poemText.implicitHeight)
            clip: true
            PoemText {
                id: poemText
                width: Math.min(350, details.width - 32)
                text: details.poem ? details.poem.text : ""
            }
        }
        Item { Layout.fillHeight: true }

        UserText {
            objectName: "socialLink"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: details.poem !== null && details.poem.socialLink !== ""
            horizontalAlignment: Text.AlignHCenter
            // A long address wraps anywhere rather than run off the page.
            wrapMode: Text.WrapAnywhere
            text: details.poem ? details.poem.socialLinkText : ""
            color: Theme.text
            font.pixelSize: 12
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: details.poem.openSocialLink()
            }
        }
        Item { Layout.fillHeight: true }

        // Its player goes with the page, which ends the playback of its recording.
        PlayerWidget {
            objectName: "playerWidget"
            Layout.fillWidth: true
            visible: details.poem !== null && details.poem.hasMedia
            link: details.poem && details.poem.hasMedia ? details.poem.mediaLink : ""
            title: details.poem ? details.poem.title : ""
        }
        Item { Layout.fillHeight: true }
    }
}
