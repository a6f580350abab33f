// A tap that answers with a bounce: the content shrinks toward `pressedScale` (a full shrink takes
// `shrinkDuration`), and `actionDelay` after the tap it grows back and `activated` fires. A tap while
// a bounce runs is ignored, so one tap never runs its action twice.
import QtQuick

Item {
    id: bounce
    default property alias content: holder.data
    property real pressedScale: 0.9
    property int shrinkDuration: 200
    property int actionDelay: 100
    // Off for content that handles its own taps and calls trigger().
    property bool tapEnabled: true
    readonly property bool running: delay.running || grow.running
    signal activated()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function trigger() {
        if (running || !enabled)
            return;
        grow.stop();
        shrink.restart();
        delay.restart();
    }

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
    }

    NumberAnimation {
        id: shrink
        target: holder
        property: "scale"
        to: bounce.pressedScale
        // Stopped at actionDelay, so the content reaches its share of the full shrink.
        duration: bounce.shrinkDuration
        easing.type: Easing.OutQuad
    }
    NumberAnimation {
        id: grow
        target: holder
        property: "scale"
        to: 1
        duration: bounce.actionDelay
        easing.type: Easing.OutQuad
    }
    Timer {
        id: delay
        interval: bounce.actionDelay
        onTriggered: {
            shrink.stop();
            grow.restart();
            bounce.activated();
        }
    }
    TapHandler {
        enabled: bounce.tapEnabled
        onTapped: bounce.trigger()
    }
}
