// Asks before a saved item leaves the favourites: "Cancel" rejects, "Remove" accepts; closing it
// any other way gives no answer.
import QtQuick
import Norvind.Ui
import Norvind.Utils
import Norvind.Theme

ConfirmDialog {
    readonly property color removeColor: Theme.red
    title: Loc.texts.removeFromFavourites
    text: Loc.texts.areYouSure
    confirmText: Loc.texts.remove
    confirmColor: removeColor
    confirmObjectName: "removeButton"
    confirmBold: false
}
