// Asks before a saved item leaves the favourites: "Cancel" rejects, "Remove" accepts; closing it
// any other way gives no answer. Other removals give their own title, answers and background. Drawn by hand in the theme's dialog colours, so that it looks the
// same under every style and scene-graph backend (the style's shadowed background is not drawn by
// the software renderer).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Utils

Dialog {
    id: dialog
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    padding: 24
    topPadding: 0
    bottomPadding: 8

    readonly property color cancelColor: "#9E9E9E"
    readonly property color removeColor: "#F44336"
    property string titleText: Loc.texts.removeFromFavourites
    property string cancelText: Loc.texts.cancel
    property string confirmText: Loc.texts.remove
    property color backgroundColor: Theme.dialogBackground

    background: Rectangle {
        objectName: "dialogBackground"
        color: dialog.backgroundColor
        radius: 20
    }

    header: Label {
        text: dialog.titleText
        color: Theme.text
        font.pixelSize: 20
        font.bold: true
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: 16
    }

    contentItem: Label {
        text: Loc.texts.areYouSure
        color: Theme.text
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    component ActionButton: Button {
        id: action
        property color textColor
        flat: true
        contentItem: Text {
            text: action.text
            color: action.textColor
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: Qt.rgba(action.textColor.r, action.textColor.g, action.textColor.b,
                           action.pressed ? 0.16 : action.hovered ? 0.08 : 0)
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 16
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            ActionButton {
                objectName: "cancelButton"
                text: dialog.cancelText
                textColor: dialog.cancelColor
                onClicked: dialog.reject()
            }
            ActionButton {
                objectName: "removeButton"
                text: dialog.confirmText
                textColor: dialog.removeColor
                onClicked: dialog.accept()
            }
        }
    }
}
