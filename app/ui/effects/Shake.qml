// Shakes its content sideways (a refused input, a wrong answer): shake() runs one shake of
// `duration` with a swing of `amplitude` pixels that dies down.
import QtQuick

Item {
    id: shaker
    default property alias content: holder.data
    property real amplitude: 8
    property int duration: 400
    readonly property bool running: swing.running

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function shake() {
        swing.restart();
    }

    Item {
        id: holder
        anchors.fill: parent
        transform: Translate { id: offset }
    }

    SequentialAnimation {
        id: swing
        readonly property int step: shaker.duration / 6
        NumberAnimation { target: offset; property: "x"; to: -shaker.amplitude; duration: swing.step }
        NumberAnimation { target: offset; property: "x"; to: shaker.amplitude; duration: swing.step }
        NumberAnimation { target: offset; property: "x"; to: -shaker.amplitude * 0.6; duration: swing.step }
        NumberAnimation { target: offset; property: "x"; to: shaker.amplitude * 0.6; duration: swing.step }
        NumberAnimation { target: offset; property: "x"; to: -shaker.amplitude * 0.3; duration: swing.step }
        NumberAnimation { target: offset; property: "x"; to: 0; duration: swing.step }
    }
}
