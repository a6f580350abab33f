// The alphabetical index bar at the right edge of a list: pressing a letter, or dragging over the
// letters, sends the list's holder that letter's event; while pressed, the current letter is
// highlighted and a hint bubble floats beside the bar. In a window too short for the 31 cells of 16
// the cells shrink to fit, so every letter stays reachable.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.AlphabetListView
import Norvind.Theme

Item {
    id: root
    property alias dictionaryType: az.dictionaryType
    property alias listHolder: az.listHolder
    property alias searchHolder: az.searchHolder
    readonly property real cellHeight: Math.min(az.letterHeight, height / az.letters.length)

    implicitWidth: az.barWidth

    AzListView { id: az }

    BaseIndexBar {
        id: gestures
        notifier: az.notifier
        letterHeight: root.cellHeight
    }

    // The one hint bubble of the application, in the window's overlay.
    function hintEntry(): IndexHintBubble {
        const overlay = Overlay.overlay
        if (!overlay)
            return null
        for (let i = 0; i < overlay.children.length; ++i) {
            const entry = overlay.children[i] as IndexHintBubble
            if (entry)
                return entry
        }
        return null
    }
    function syncHint() {
        let entry = hintEntry()
        if (!az.bar.bubbleShown) {
            if (entry)
                entry.destroy()
        return
        }
        // The bar's own instance answers bubbleLeft: a static method is not reachable through the
        // type's name. A new bubble starts in place; only its moves along the bar animate.
        const left = az.bar.bubbleLeft(Overlay.overlay.width)
        if (!entry) {
            entry = hintComponent.createObject(Overlay.overlay,
                                               { x: left, y: az.bar.bubbleTop }) as IndexHintBubble
        }
        entry.letter = az.bar.selectedLetter
        entry.x = left
        entry.y = az.bar.bubbleTop
    }
    Connections {
        target: az.bar
        function onChanged() { root.syncHint() }
    }
    Component.onDestruction: {
        const entry = hintEntry()
        if (entry && az.bar.bubbleShown)
            entry.destroy()
    }
    Component {
        id: hintComponent
        IndexHintBubble {}
    }

    Column {
        id: column
        objectName: "indexBarColumn"
        anchors.verticalCenter: parent.verticalCenter
        width: root.width
        Repeater {
            model: az.letters
            Item {
                id: cell
                required property int index
                required property string modelData
                readonly property bool highlighted: az.bar.highlightedIndex === index
                width: column.width
                height: root.cellHeight
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(cell.width, cell.height)
                    height: width
                    radius: width / 2
                    color: Theme.primary
                    visible: cell.highlighted
                }
                Text {
                    anchors.centerIn: parent
                    text: cell.modelData
                    color: cell.highlighted ? Theme.onAccent : Theme.indexGrey
                    font.pixelSize: Math.min(12, root.cellHeight * 0.75)
                }
            }
        }
    }

    MouseArea {
        id: area
        property bool dragging: false
        property real pressY: 0
        objectName: "indexBarArea"
        anchors.fill: column
        preventStealing: true
        onPressed: (mouse) => {
            dragging = false
            pressY = mouse.y
            gestures.press(mouse.y, Math.trunc(column.mapToItem(null, 0, 0).y))
        }
        onPositionChanged: (mouse) => {
            if (!dragging && Math.abs(mouse.y - pressY) < Qt.styleHints.startDragDistance)
                return
            dragging = true
            gestures.move(mouse.y)
        }
        // A press that never turned into a drag is given up; a drag ends.
        onReleased: dragging ? gestures.end() : gestures.giveUp()
        onCanceled: dragging ? gestures.end() : gestures.giveUp()
    }
}
