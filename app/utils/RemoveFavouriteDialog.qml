// Asks before a saved item leaves the favourites: "Cancel" rejects, "Remove" accepts; closing it
// any other way gives no answer. Other removals give their own title, answers and background.
import QtQuick
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

ConfirmDialog {
    id: dialog
    readonly property color removeColor: "#F44336"
    property string titleText: Loc.texts.removeFromFavourites
    property color backgroundColor: Theme.dialogBackground
    title: titleText
    text: Loc.texts.areYouSure
    confirmText: Loc.texts.remove
    confirmColor: removeColor
    confirmObjectName: "removeButton"
    confirmBold: false

    background: Rectangle {
        objectName: "dialogBackground"
        color: dialog.backgroundColor
        radius: 20
    }
}
