// The proverb of the day: the heading, the proverb and its translation in the interface language,
// centred and scrollable. It has no tap action.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Home
import Norvind.Theme
import Norvind.Utils

Item {
    id: kic
    objectName: "dailyKic"
    required property DailyCard card
    readonly property color textColor: Theme.bodyText

    Flickable {
        id: scroller
        x: 16
        y: 12
        width: parent.width - 32
        height: parent.height - 12 - 24
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: scroller.width
            y: Math.max(0, (scroller.height - implicitHeight) / 2)
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Loc.texts.proverbOfDay
                font.capitalization: Font.AllUppercase
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                font.family: Theme.fontFamily
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.7)
            }
            Item { width: 1; height: 20 }
            Label {
                objectName: "dailyProverb"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: kic.card.proverb
                font.pixelSize: 18
                font.bold: true
                font.family: Theme.fontFamily
                color: kic.textColor
            }
            Item { width: 1; height: 16 }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                lineHeight: 1.4
                text: kic.card.proverbTranslation
                font.pixelSize: 14
                font.family: Theme.fontFamily
                color: Qt.rgba(kic.textColor.r, kic.textColor.g, kic.textColor.b, 0.5)
            }
        }
    }
}
