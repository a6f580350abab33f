// The skeleton list shown while a first page loads: fixed rows under a sweeping shimmer. The bar
// widths come from a generator with a fixed seed, so every build draws the same rows.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Theme
import Norvind.Ui

Item {
    id: shimmer
    property int rows: 12
    readonly property color cardColor: Theme.card
    readonly property var widths: ListShimmerWidths.widths(rows)
    property real phase

    clip: true
    NumberAnimation on phase { from: 0; to: 1; duration: 2500; loops: Animation.Infinite }

    Column {
        id: list
        x: 5
        y: 5
        width: shimmer.width - 10
        Repeater {
            model: shimmer.rows
            // One skeleton row (_ShimmerCard).
            Item {
                id: row
                required property int index
                width: list.width
                height: panel.height + 10
                Rectangle {
                    id: panel
                    x: 5
                    y: 5
                    width: parent.width - 10
                    height: 14 + 14 + 8 + 10 + 14
                    radius: 10
                    color: Qt.rgba(shimmer.cardColor.r, shimmer.cardColor.g, shimmer.cardColor.b, 0.5)
                    Rectangle {
                        x: 16; y: 14
                        width: shimmer.widths[row.index].upper
                        height: 14
                        radius: 4
                        color: Qt.alpha(Theme.shimmer, 0.5)
                    }
                    Rectangle {
                        x: 16; y: 14 + 14 + 8
                        width: shimmer.widths[row.index].lower
                        height: 10
                        radius: 4
                        color: Qt.alpha(Theme.shimmer, 0.5)
                    }
                    SvgIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        path: "expandMore"
                        color: Qt.alpha(Theme.shimmer, 0.15)
                    }
                }
            }
        }
    }

    // The sweep: from the card colour at 15 % to the card colour at 30 %, across the list.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: Math.max(0, shimmer.phase - 0.3); color: Qt.rgba(shimmer.cardColor.r, shimmer.cardColor.g, shimmer.cardColor.b, 0.15) }
            GradientStop { position: shimmer.phase; color: Qt.rgba(shimmer.cardColor.r, shimmer.cardColor.g, shimmer.cardColor.b, 0.30) }
            GradientStop { position: Math.min(1, shimmer.phase + 0.3); color: Qt.rgba(shimmer.cardColor.r, shimmer.cardColor.g, shimmer.cardColor.b, 0.15) }
        }
    }
}
