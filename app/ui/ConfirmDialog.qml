// The confirmation asked before an action: a title, an optional text, a grey "cancel" that only
// closes and a confirm button in its own colour (semi-bold unless told) that runs the action, then closes.
// Drawn by hand in the theme's dialog colours, so that it looks the same under every style.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Dialog {
    id: dialog
    property string text
    property string confirmText
    property string cancelText: Loc.texts.cancel
    property color confirmColor: Theme.red
    readonly property color cancelColor: Theme.grey
    property string confirmObjectName: "confirmButton"
    property bool confirmBold: true
    property color backgroundColor: Theme.dialogBackground
    // Off: the confirm button only signals `confirmed`; the asker closes the dialog once its action
    // has succeeded, so that it stays open after a failure.
    property bool closesOnConfirm: true
    // Runs the action: accepted() comes first, then the dialog closes.
    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    padding: 24
    topPadding: 0
    bottomPadding: 8
    Component.onCompleted: OverlayStack.track(dialog)
    onAccepted: confirmed()

    background: Rectangle {
        objectName: "dialogBackground"
        color: dialog.backgroundColor
        radius: 20
    }

    header: Label {
        text: dialog.title
        color: Theme.text
        font.pixelSize: 20
        font.bold: true
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: dialog.text.length > 0 ? 16 : 8
    }

    contentItem: Label {
        text: dialog.text
        visible: dialog.text.length > 0
        color: Theme.text
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    component ActionButton: Button {
        id: action
        property color textColor
        property bool strong: false
        flat: true
        contentItem: Text {
            text: action.text
            color: action.textColor
            font.pixelSize: 16
            font.weight: action.strong ? Font.DemiBold : Font.Normal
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
                objectName: dialog.confirmObjectName
                text: dialog.confirmText
                textColor: dialog.confirmColor
                strong: dialog.confirmBold
                onClicked: dialog.closesOnConfirm ? dialog.accept() : dialog.confirmed()
            }
        }
    }
}
