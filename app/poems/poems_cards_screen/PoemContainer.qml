// One poem card: the publisher with the avatar and the like control on top, then the title and the
// author in Cormorant, a speaker when there is a recording and the social link; a vertical gradient
// from the primary colour to the background. A tap opens the poems full screen.
import QtQuick
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: card
    property PoemEntry poem
    signal opened()

    radius: 16
    gradient: Gradient {
        GradientStop { position: 0; color: Theme.primary }
        GradientStop { position: 1; color: Theme.background }
    }
    // The edge shows where the cards of the pile end against the background.
    border.width: 1
    border.color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08)

    // The publisher and the like control answer their own taps: a tap there opens nothing more.
    TapHandler {
        onTapped: (eventPoint) => {
            if (!header.contains(header.mapFromItem(null, eventPoint.scenePosition)))
                card.opened()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            id: header
            Layout.fillWidth: true
            AuthorAvatar {
                Layout.fillWidth: true
                poem: card.poem
            }
            CardLikeButton {
                poem: card.poem
            }
        }

        Item { Layout.fillHeight: true }
        UserText {
            objectName: "cardTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            // A long title stays on the card: three lines at most.
            maximumLineCount: 3
            elide: Text.ElideRight
            text: card.poem ? card.poem.title : ""
            color: Theme.text
            font.family: PoemFonts.title
            font.bold: true
            font.pixelSize: 30
        }
        UserText {
            objectName: "cardAuthor"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: card.poem ? card.poem.author : ""
            color: Theme.text
            font.family: PoemFonts.title
            font.bold: true
            font.pixelSize: 20
        }
        SvgIcon {
            objectName: "audioIcon"
            Layout.alignment: Qt.AlignHCenter
            visible: card.poem !== null && card.poem.hasMedia
            path: "volume"
            color: Theme.muted
        }
        UserText {
            objectName: "cardSocialLink"
            Layout.fillWidth: true
            visible: card.poem !== null && card.poem.socialLink !== ""
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            text: card.poem ? card.poem.socialLinkText : ""
            color: Theme.text
            font.pixelSize: 12
            TapHandler { onTapped: card.poem.openSocialLink() }
        }
        Item { Layout.fillHeight: true }
    }
}
