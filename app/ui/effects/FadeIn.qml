// Makes its target appear: opacity from 0 to 1 over `duration`, after `delay`, once the target is
// made (or again on restart()).
import QtQuick

SequentialAnimation {
    id: fade
    required property Item target
    property int duration: 300
    property int delay: 0
    property int easingType: Easing.OutCubic
    running: true

    PropertyAction { target: fade.target; property: "opacity"; value: 0 }
    PauseAnimation { duration: fade.delay }
    NumberAnimation {
        target: fade.target
        property: "opacity"
        from: 0
        to: 1
        duration: fade.duration
        easing.type: fade.easingType
    }
}
