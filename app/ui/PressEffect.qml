// A press that shrinks its content briefly and runs the action after a delay (130 ms by default;
// some controls use 100 ms), so that the shrink is seen before the action.
import QtQuick

Item {
    id: effect
    property int delay: 130
    property real pressedScale: 0.95
    default property alias content: holder.data
    signal triggered()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: area.pressed || timer.running ? effect.pressedScale : 1
        Behavior on scale { NumberAnimation { duration: effect.delay / 2 } }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: timer.restart()
    }
    Timer {
        id: timer
        interval: effect.delay
        onTriggered: effect.triggered()
    }
}
