// A button whose text sits on a rounded panel in the theme's surface colour, lit on itself when
// hovered or pressed.
import QtQuick
import QtQuick.Controls
import Norvind.Theme

Button {
    id: control
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: height / 2
        color: Theme.surface
        Highlight {
            anchors.fill: parent
            radius: parent.radius
            down: control.down
            hovered: control.hovered || control.visualFocus
        }
    }
}
