// One card of the day by its kind: the expression, the proverb, or "failedToLoad" for a document
// that cannot be read.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Home
import Norvind.Theme
import Norvind.Utils

Item {
    id: view
    property DailyCard card

    // One of the two cards, made only for a card of its kind.
    Repeater {
        model: view.card && view.card.kind === DailyCard.Expression ? [view.card] : []
        DailyAlar {
            required property DailyCard modelData
            width: view.width
            height: view.height
            card: modelData
        }
    }
    Repeater {
        model: view.card && view.card.kind === DailyCard.Proverb ? [view.card] : []
        DailyKic {
            required property DailyCard modelData
            width: view.width
            height: view.height
            card: modelData
        }
    }
    Label {
        objectName: "dailyCardFailed"
        anchors.fill: parent
        visible: view.card !== null && view.card.kind === DailyCard.Unreadable
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: Loc.texts.failedToLoad
        font.family: Theme.fontFamily
        color: Theme.bodyText
    }
}
