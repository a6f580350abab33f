// A light band that sweeps once (or for ever) across the item it fills, from left to right: used
// over pictures and skeletons. The band is `bandWidth` of the width, in `color`.
import QtQuick
import Norvind.Theme

Item {
    id: sweep
    property color color: Qt.alpha(Theme.shimmer, 0.24)
    property real bandWidth: 0.3
    property int duration: 1200
    property int delay: 0
    property int loops: 1
    // 0: the band's right edge at the left side; 1: its left edge at the right side.
    property real phase: 0

    clip: true
    anchors.fill: parent

    SequentialAnimation {
        running: true
        loops: sweep.loops
        PauseAnimation { duration: sweep.delay }
        NumberAnimation { target: sweep; property: "phase"; from: 0; to: 1; duration: sweep.duration }
    }

    Rectangle {
        visible: sweep.phase > 0 && sweep.phase < 1
        width: sweep.width * sweep.bandWidth
        height: sweep.height
        x: -width + sweep.phase * (sweep.width + width)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: sweep.color }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
