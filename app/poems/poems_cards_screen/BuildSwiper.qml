// The poems as a pile of cards: the current one on top, the next two behind it; a vertical swipe
// moves through the pile (300 ms). Reaching the last card asks for the next page; a tap opens the
// poems full screen from the current card.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Poems

Item {
    id: swiper
    property PoemListModel poems
    property int filter: PoemBlocBridge.DateDescending
    property int currentIndex: 0
    readonly property real cardWidth: Math.min(400, width - 32)
    readonly property real cardHeight: Math.min(500, height - 60)
    signal fetchNext()

    function moveTo(i) {
        if (!poems || i < 0 || i >= poems.count || i === currentIndex)
            return
        currentIndex = i
        if (i === poems.count - 1)
            swiper.fetchNext()
    }

    Repeater {
        model: swiper.poems
        delegate: Item {
            id: slot
            required property PoemEntry entry
            required property int index
            readonly property int depth: slot.index - swiper.currentIndex
            visible: slot.depth >= -1 && slot.depth <= 2
            width: swiper.cardWidth
            height: swiper.cardHeight
            x: (swiper.width - width) / 2
            // Cards behind peek out below the top one; a card swiped away leaves upwards.
            y: slot.depth < 0 ? -height : 10 + slot.depth * 26
            z: -slot.depth
            scale: slot.depth <= 0 ? 1 : 1 - slot.depth * 0.05
            opacity: slot.depth < 0 ? 0 : 1
            Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

            PoemContainer {
                objectName: slot.depth === 0 ? "currentPoemCard" : ""
                // The top card alone answers the pointer: the cards behind it and the one swiped away
                // (kept, transparent, above the pile) lie under the same points, and each took the
                // same click and pushed a page of its own.
                enabled: slot.depth === 0
                anchors.fill: parent
                poem: slot.entry
                onOpened: PoemPages.openFullScreen(swiper.currentIndex, swiper.filter)
            }
        }
    }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: false
        onActiveChanged: {
            if (active)
                return
            if (translation.y < -60)
                swiper.moveTo(swiper.currentIndex + 1)
            else if (translation.y > 60)
                swiper.moveTo(swiper.currentIndex - 1)
        }
    }
    WheelHandler {
        onWheel: event => swiper.moveTo(swiper.currentIndex + (event.angleDelta.y < 0 ? 1 : -1))
    }
}
