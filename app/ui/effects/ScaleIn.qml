// Grows its target from `from` to full size over `duration`, after `delay`, once the target is
// made (or again on restart()).
import QtQuick

SequentialAnimation {
    id: grow
    required property Item target
    property real from: 0.8
    property int duration: 600
    property int delay: 0
    property int easingType: Easing.OutBack
    running: true

    PropertyAction { target: grow.target; property: "scale"; value: grow.from }
    PauseAnimation { duration: grow.delay }
    NumberAnimation {
        target: grow.target
        property: "scale"
        from: grow.from
        to: 1
        duration: grow.duration
        easing.type: grow.easingType
    }
}
