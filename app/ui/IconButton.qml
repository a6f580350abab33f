// A tool button that shows one icon. Its hover and press show as a disc centred on the icon: the
// style's own highlight is drawn off the button's centre, up and to the left of the icon.
import QtQuick
import QtQuick.Controls
import Norvind.Theme

ToolButton {
    id: control
    // The background fills the button (the control places it); the disc is centred inside it.
    background: Item {
        implicitWidth: 48
        implicitHeight: 48
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height, 40)
            height: width
            radius: width / 2
            color: Qt.alpha(Theme.text, control.down ? 0.16 : control.hovered || control.visualFocus ? 0.08 : 0)
        }
    }
}
