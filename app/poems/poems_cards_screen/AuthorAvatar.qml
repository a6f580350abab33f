// The publisher of a poem card: the avatar of the publisher's name and the name in Public Sans; a tap
// opens the publisher's profile.
import QtQuick
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui

RowLayout {
    id: avatar
    property PoemEntry poem
    spacing: 8

    UserAvatar {
        name: avatar.poem ? avatar.poem.publisherName : ""
        radiusLength: 20
    }
    UserText {
        objectName: "publisherName"
        Layout.fillWidth: true
        text: avatar.poem ? avatar.poem.publisherName : ""
        color: Theme.text
        font.family: PoemFonts.publisher
        font.weight: Font.Medium
        font.pixelSize: 15
        elide: Text.ElideRight
    }
    TapHandler {
        onTapped: profile.open()
    }
    UserProfileDialog {
        id: profile
        name: avatar.poem ? avatar.poem.publisherName : ""
        email: avatar.poem ? avatar.poem.publisherEmail : ""
    }
}
