// The frame of the home tab's cards, tiles and banners: rounded 16; in a dark theme a faint fill of
// the card colour, in a light one the card colour with a hairline border and a soft shadow.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Theme

Item {
    id: frame
    default property alias content: inner.data
    property real radius: 16
    readonly property color textColor: Theme.bodyText

    // The shadow: the text colour at 4 %, 2 below, blurred over 8.
    Repeater {
        model: Theme.dark ? 0 : 4
        Rectangle {
            required property int index
            x: -index
            y: 2 - index
            width: frame.width + 2 * index
            height: frame.height + 2 * index
            radius: frame.radius + index
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(frame.textColor.r, frame.textColor.g, frame.textColor.b, 0.04 * (4 - index) / 4)
        }
    }
    Rectangle {
        id: fill
        anchors.fill: parent
        radius: frame.radius
        color: Theme.dark ? Qt.rgba(Theme.card.r, Theme.card.g, Theme.card.b, 0.15) : Theme.card
        border.width: Theme.dark ? 0 : 1
        border.color: Qt.rgba(frame.textColor.r, frame.textColor.g, frame.textColor.b, 0.08)
    }
    Item {
        id: inner
        anchors.fill: parent
    }
}
