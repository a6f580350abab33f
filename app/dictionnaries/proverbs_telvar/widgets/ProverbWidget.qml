// The card of one proverb: the proverb in semi-bold and, when it has one in the interface language,
// its translation below it, smaller and dimmed; at the end, the save and share chips. Saving is at
// once; a removal asks first.
import QtQuick
import QtQuick.Layouts
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: card
    property ProverbEntry proverb
    // Milliseconds before the card slides in from 50 below while fading in; -1: no entrance.
    property int entranceDelay: -1

    implicitHeight: tile.implicitHeight + 8

    // The saved flag follows the user's favourites each time a card is made.
    Component.onCompleted: {
        if (proverb)
            proverb.refreshSaved()
        if (entranceDelay >= 0)
            entrance.start()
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
        objectName: "proverbTile"
        x: 8
        y: 4
        width: card.width - 16
        opacity: card.entranceDelay >= 0 ? 0 : 1
        implicitHeight: column.implicitHeight + 24
        height: implicitHeight
        radius: 10
        color: "transparent"

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6
            Text {
                objectName: "proverbText"
                Layout.fillWidth: true
                text: card.proverb ? card.proverb.kic : ""
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "proverbTranslation"
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.proverb ? card.proverb.translation : ""
                color: Theme.text
                opacity: 0.6
                font.pixelSize: 14
                lineHeight: 1.3
                wrapMode: Text.Wrap
            }
            Row {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                ActionChip {
                    objectName: "saveChip"
                    readonly property bool saved: card.proverb ? card.proverb.isSaved : false
                    icon: saved ? "bookmark" : "bookmarkBorder"
                    label: saved ? Loc.texts.saved : Loc.texts.save
                    onTapped: saved ? confirm.open() : card.proverb.save()
                }
                ActionChip {
                    objectName: "shareChip"
                    icon: "share"
                    label: Loc.texts.share
                    onTapped: card.proverb.share()
                }
            }
        }
    }

    RemoveFavouriteDialog {
        id: confirm
        objectName: "removeDialog"
        Component.onCompleted: OverlayStack.track(confirm)
        onAccepted: card.proverb.remove()
    }
}
