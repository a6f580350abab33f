// The card of one phrasebook expression: the phrase in semi-bold with a small forward arrow, and
// below it, dimmed on one line, its translation in the interface language. A tap opens the
// expression's details sheet.
import QtQuick
import QtQuick.Controls
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Ui

Item {
    id: card
    property ExpressionEntry expression
    // Milliseconds before the card slides in from 50 below while fading in; -1: no entrance.
    property int entranceDelay: -1

    implicitHeight: tile.implicitHeight + 8

    // The saved flag follows the user's favourites each time a card is made.
    Component.onCompleted: {
        if (expression)
            expression.refreshSaved()
        if (entranceDelay >= 0)
            entrance.start()
    }

    // Opens the details sheet of an expression over the window; nobody waits for it.
    function showDetailsSheet(entry: ExpressionEntry) {
        const sheet = detailsSheet.createObject(Overlay.overlay, { entry: entry }) as ExpressionDetailsSheet
        sheet.open()
    }
    Component {
        id: detailsSheet
        ExpressionDetailsSheet {}
    }

    SequentialAnimation {
        id: entrance
        PauseAnimation { duration: Math.max(0, card.entranceDelay) }
        ParallelAnimation {
            NumberAnimation { target: tile; property: "y"; from: 4 + 50; to: 4; duration: 375; easing.type: Easing.InOutQuad }
            NumberAnimation { target: tile; property: "opacity"; from: 0; to: 1; duration: 375; easing.type: Easing.InOutQuad }
        }
    }

    Rectangle {
        id: tile
        objectName: "expressionTile"
        x: 8
        y: 4
        width: card.width - 16
        opacity: card.entranceDelay >= 0 ? 0 : 1
        implicitHeight: column.implicitHeight + 20
        height: implicitHeight
        radius: 10
        color: area.pressed ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12) : "transparent"

        Column {
            id: column
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24 - arrow.width - 8
            spacing: 4
            Text {
                width: parent.width
                text: card.expression ? card.expression.word : ""
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: card.expression ? card.expression.cardTranslation : ""
                color: Theme.text
                opacity: 0.6
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        SvgIcon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            size: 14
            path: "arrowForward"
            color: Theme.text
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: card.showDetailsSheet(card.expression)
        }
    }
}
