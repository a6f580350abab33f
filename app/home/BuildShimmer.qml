// The skeleton of a card of the day while it loads: the outline of an expression card in blocks, a
// light band sweeping over them every 1.5 s.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Theme
import Norvind.Ui

Item {
    id: skeleton
    objectName: "dailyShimmer"
    readonly property color base: Theme.dark ? Qt.alpha(Theme.shimmer, 0.08) : Qt.alpha(Theme.muted, 0.15)
    readonly property color highlight: Theme.dark ? Qt.alpha(Theme.shimmer, 0.18) : Qt.alpha(Theme.muted, 0.30)
    clip: true

    component Block: Rectangle {
        radius: 4
        color: skeleton.base
        ShimmerBand {
            color: skeleton.highlight
            bandWidth: 0.6
            duration: 1500
            loops: Animation.Infinite
        }
    }

    Column {
        x: 16
        y: 12
        width: skeleton.width - 32
        Block { width: 120; height: 10 }
        Item { width: 1; height: 14 }
        Block { width: 160; height: 18 }
        Item { width: 1; height: 10 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Block { width: 60; height: 20; radius: 6 }
            Block { width: 50; height: 20; radius: 6 }
        }
        Item { width: 1; height: 14 }
        Block { width: parent.width; height: 12 }
        Item { width: 1; height: 8 }
        Block { width: Math.min(parent.width, 220); height: 12 }
        Item { width: 1; height: 16 }
        Block { width: 60; height: 10 }
        Item { width: 1; height: 6 }
        Block { width: parent.width; height: 11 }
        Item { width: 1; height: 6 }
        Block { width: Math.min(parent.width, 180); height: 11 }
    }
}
