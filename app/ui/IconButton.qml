// A tool button that shows one icon. Its hover and press show as a disc centred on the icon: the
// style's own highlight is drawn off the button's centre, up and to the left of the icon.
import QtQuick
import QtQuick.Controls

ToolButton {
    id: control
    // The background fills the button (the control places it); the disc is centred inside it.
    background: Item {
        implicitWidth: 48
        implicitHeight: 48
        Highlight {
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height, 40)
            height: width
            radius: width / 2
            down: control.down
            hovered: control.hovered || control.visualFocus
        }
    }
}
