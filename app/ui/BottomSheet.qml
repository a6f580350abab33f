// A modal sheet rising from the bottom in the screen's background colour with rounded top corners:
// it opens at `initialFraction` of the window's height and its handle drags it between
// `minFraction` and `maxFraction`; dragged well below the lowest height, or tapped outside, it
// closes. Escape closes it before any page goes back. Its close can be awaited: `finished` carries
// the answer given to closeWith() (undefined when closed any other way), once per opening.
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Ui

Popup {
    id: sheet
    property real initialFraction: 0.4
    property real minFraction: 0.4
    property real maxFraction: 0.9
    property real fraction: initialFraction
    property real cornerRadius: 20
    readonly property real available: parent ? parent.height : 600

    parent: Overlay.overlay
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    x: 0
    width: parent ? parent.width : 400
    height: available * fraction
    y: available - height
    padding: 0
    topPadding: 24
    property var result
    signal finished(var result)

    function closeWith(answer) {
        result = answer
        close()
    }

    onAboutToShow: {
        fraction = initialFraction
        result = undefined
    }
    onClosed: finished(result)
    Component.onCompleted: OverlayStack.track(sheet)

    background: Rectangle {
        color: Theme.background
        radius: sheet.cornerRadius
        // Only the top corners show round: the lower ones are squared off by this cover.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: sheet.cornerRadius
            color: Theme.background
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 40
            height: 4
            radius: 2
            color: Theme.muted
        }
        Item {
            objectName: "sheetHandle"
            width: parent.width
            height: 24
            DragHandler {
                property real startFraction: sheet.initialFraction
                property real wanted: sheet.initialFraction
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: {
                    if (active) {
                        startFraction = sheet.fraction
                    } else if (wanted < sheet.minFraction - 0.1) {
                        sheet.close()
                    }
                }
                onTranslationChanged: {
                    wanted = startFraction - translation.y / sheet.available
                    sheet.fraction = Math.max(sheet.minFraction, Math.min(sheet.maxFraction, wanted))
                }
            }
        }
    }
}
