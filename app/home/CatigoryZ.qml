// A low full-width tile of the home tab: its title and a faint forward arrow, centred; a tap bounces
// it and then runs its action.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Ui

PressBounce {
    id: tile
    property string title
    signal tapped()
    height: 56
    onActivated: tile.tapped()

    HomeCardFrame {
        id: frame
        anchors.fill: parent
        Row {
            anchors.centerIn: parent
            spacing: 8
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: tile.title
                font.pixelSize: 15
                font.bold: true
                font.family: Theme.fontFamily
                color: frame.textColor
            }
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                path: "arrowForward"
                size: 12
                color: Qt.rgba(frame.textColor.r, frame.textColor.g, frame.textColor.b, 0.3)
            }
        }
    }
}
