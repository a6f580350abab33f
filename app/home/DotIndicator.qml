// One dot of the banner carousel: wide and full when its page is shown, a faint circle otherwise.
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: dot
    property bool active
    property color dotColor
    width: bar.width + 6
    height: 6
    Rectangle {
        id: bar
        x: 3
        height: 6
        radius: 3
        width: dot.active ? 20 : 6
        color: dot.active ? dot.dotColor : Qt.rgba(dot.dotColor.r, dot.dotColor.g, dot.dotColor.b, 0.3)
        Behavior on width { NumberAnimation { duration: 300 } }
        Behavior on color { ColorAnimation { duration: 300 } }
    }
}
