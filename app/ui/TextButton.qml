// A flat button that shows its text, lit on its own area when hovered or pressed.
import QtQuick
import QtQuick.Controls

Button {
    id: control
    flat: true
    background: Highlight {
        implicitWidth: 64
        implicitHeight: 36
        radius: 4
        down: control.down
        hovered: control.hovered || control.visualFocus
    }
}
