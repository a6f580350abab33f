// Asks where the user is, to open the toy's page on the product site or on the marketplace. Each
// choice opens its address in the background and closes the dialog at once.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Dialog {
    id: dialog
    objectName: "websiteDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    width: Math.min(360, (parent ? parent.width : 360) - 48)
    padding: 8
    // Escape closes it, as every other dialog.
    Component.onCompleted: OverlayStack.track(dialog)

    background: Rectangle {
        color: Theme.background
        radius: 20
    }
    header: Label {
        text: Loc.texts.whereAreYouLocated
        color: Theme.text
        font.pixelSize: 20
        font.bold: true
        font.family: Theme.fontFamily
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: 8
    }
    function choose(address: string) {
        Links.open(address)
        dialog.close()
    }

    component Choice: ItemDelegate {
        id: choice
        leftPadding: 24
        background: Highlight {
            implicitHeight: 48
            down: choice.down
            hovered: choice.hovered || choice.visualFocus
        }
        contentItem: Label {
            text: choice.text
            color: Theme.text
            font.pixelSize: 16
            font.family: Theme.fontFamily
        }
    }

    contentItem: Column {
        Choice {
            objectName: "websiteChoice"
            width: dialog.availableWidth
            text: "Website"
            onClicked: dialog.choose(Links.productSite)
        }
        Choice {
            objectName: "marketplaceChoice"
            width: dialog.availableWidth
            text: "Wildberries"
            onClicked: dialog.choose(Links.marketplaceProductPage)
        }
    }
}
