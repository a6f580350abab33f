// Nothing waits for review: the icon in a circle tinted with the primary colour, the text, and
// "All caught up!" in small dimmed type.
import QtQuick
import Norvind.Theme
import Norvind.Ui

Column {
    id: empty
    property string icon
    property string text
    spacing: 12

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 88
        height: 88
        radius: 44
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
        SvgIcon {
            anchors.centerIn: parent
            path: empty.icon
            color: Theme.primary
            size: 44
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.text
        color: Theme.text
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "All caught up!"
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
        font.pixelSize: 13
    }
}
