// Four dots turning around their centre, in the theme's primary colour.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Theme

Item {
    id: dots
    property real size: 32
    implicitWidth: size
    implicitHeight: size

    Item {
        id: ring
        anchors.fill: parent
        Repeater {
            model: 4
            Rectangle {
                required property int index
                width: dots.size / 4
                height: width
                radius: width / 2
                color: Theme.primary
                x: dots.size / 2 - width / 2 + Math.cos(index * Math.PI / 2) * dots.size / 3
                y: dots.size / 2 - height / 2 + Math.sin(index * Math.PI / 2) * dots.size / 3
            }
        }
        RotationAnimation on rotation { from: 0; to: 360; duration: 1200; loops: Animation.Infinite }
    }
}
