// A tall tile of the home tab: its title centred; a tap bounces it and then runs its action.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Ui

PressBounce {
    id: tile
    property string title
    signal tapped()
    height: 140
    onActivated: tile.tapped()

    HomeCardFrame {
        id: frame
        anchors.fill: parent
        Label {
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: tile.title
            font.pixelSize: 15
            font.bold: true
            font.family: Theme.fontFamily
            color: frame.textColor
        }
    }
}
