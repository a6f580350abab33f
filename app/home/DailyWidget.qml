// The cards of the day: a skeleton while the first read runs, "failedToLoad" when it failed, the
// cards side by side when there are two or more, else a carousel frame with one page per card.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Home
import Norvind.Theme
import Norvind.Utils

Item {
    id: area
    readonly property color textColor: Theme.bodyText
    readonly property var cards: daily.cards
    property int currentPage: 0


    DailyCards {
        id: daily
        objectName: "dailyCards"
    }
    // Followed from each showing (the day's cards show when the backend writes them), and anew when
    // the theme or the interface language changes.
    Component.onCompleted: daily.reload()
    Connections {
        target: Theme
        function onChanged() { daily.reload() }
    }
    Connections {
        target: Loc
        function onLocaleChanged() { daily.reload() }
    }

    readonly property Item shown: daily.status === DailyCards.Loading ? shimmer
                                : daily.status === DailyCards.Failed ? failure
                                : cards.length >= 2 ? row : carousel
    implicitHeight: shown.height

    HomeCardFrame {
        id: shimmer
        visible: area.shown === shimmer
        width: area.width
        height: 200
        BuildShimmer {
            anchors.fill: parent
            visible: shimmer.visible
        }
    }
    Label {
        id: failure
        objectName: "dailyFailed"
        visible: area.shown === failure
        width: area.width
        height: 250
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: Loc.texts.failedToLoad
        font.family: Theme.fontFamily
        color: area.textColor
    }
    Row {
        id: row
        objectName: "dailyRow"
        visible: area.shown === row
        spacing: 12
        height: 250
        Repeater {
            model: row.visible ? area.cards : []
            HomeCardFrame {
                id: cardFrame
                required property DailyCard modelData
                width: (area.width - 12 * (area.cards.length - 1)) / area.cards.length
                height: 250
                DailyCardView {
                    anchors.fill: parent
                    card: cardFrame.modelData
                }
            }
        }
    }
    HomeCardFrame {
        id: carousel
        objectName: "dailyCarousel"
        visible: area.shown === carousel
        height: 250
        // The frame keeps the page padding at its sides.
        x: 12
        width: area.width - 24
        ListView {
            id: pages
            anchors.fill: parent
            clip: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            boundsBehavior: Flickable.StopAtBounds
            model: carousel.visible ? area.cards : []
            currentIndex: area.currentPage
            onCurrentIndexChanged: area.currentPage = currentIndex
            delegate: DailyCardView {
                required property DailyCard modelData
                width: pages.width
                height: pages.height
                card: modelData
            }
        }
        Row {
            objectName: "dailyDots"
            visible: area.cards.length > 1
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            Repeater {
                model: area.cards.length
                Item {
                    id: dotSlot
                    required property int index
                    width: dot.width + 6
                    height: 4
                    Rectangle {
                        id: dot
                        x: 3
                        height: 4
                        radius: 2
                        width: dotSlot.index === area.currentPage ? 16 : 6
                        color: dotSlot.index === area.currentPage ? Theme.primary
                             : Qt.rgba(area.textColor.r, area.textColor.g, area.textColor.b, 0.15)
                        Behavior on width { NumberAnimation { duration: 250 } }
                        Behavior on color { ColorAnimation { duration: 250 } }
                    }
                }
            }
        }
    }
}
