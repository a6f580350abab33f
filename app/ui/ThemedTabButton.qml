// A tab of the app's tab bars, lit on its own area when hovered or pressed.
import QtQuick
import QtQuick.Controls

TabButton {
    id: control
    background: Highlight {
        implicitHeight: 48
        down: control.down
        hovered: control.hovered || control.visualFocus
    }
}
