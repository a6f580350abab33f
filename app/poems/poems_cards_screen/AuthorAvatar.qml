// The publisher of a poem card: the avatar and the name in Public Sans.
import QtQuick
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme

RowLayout {
    id: avatar
    property PoemEntry poem
    spacing: 8
    Text {
        objectName: "publisherName"
        Layout.fillWidth: true
        text: avatar.poem ? avatar.poem.publisherName : ""
        color: Theme.text
        font.family: PoemFonts.publisher
        font.weight: Font.Medium
        elide: Text.ElideRight
    }
}
