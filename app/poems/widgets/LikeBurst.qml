// The burst of bubbles around a heart that was just liked: small circles fly out and fade (1 s).
pragma ComponentBehavior: Bound
import QtQuick

Item {
    id: burst
    required property color color
    property real radius: 22
    width: 0
    height: 0

    function play() {
        progress.restart()
    }

    NumberAnimation {
        id: progress
        target: burst
        property: "t"
        from: 0
        to: 1
        duration: 1000
        easing.type: Easing.OutCubic
    }
    property real t: 1

    Repeater {
        model: 8
        delegate: Rectangle {
            id: bubble
            required property int index
            readonly property real angle: bubble.index * Math.PI / 4
            readonly property real reach: burst.radius * (0.6 + 0.6 * burst.t)
            visible: burst.t < 1
            width: 6 * (1 - burst.t) + 1
            height: bubble.width
            radius: bubble.width / 2
            color: burst.color
            opacity: 1 - burst.t
            x: Math.cos(bubble.angle) * bubble.reach - bubble.width / 2
            y: Math.sin(bubble.angle) * bubble.reach - bubble.height / 2
        }
    }
}
