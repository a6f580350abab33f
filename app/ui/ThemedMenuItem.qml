// An item of the app's menus (ThemedMenu), lit on its own row when hovered, chosen by the keys or
// pressed.
import QtQuick
import QtQuick.Controls

MenuItem {
    id: control
    background: Highlight {
        implicitWidth: 200
        implicitHeight: 48
        down: control.down
        hovered: control.highlighted || control.hovered
    }
}
