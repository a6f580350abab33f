// The change of name: a field of at most 30 characters and a button. Fewer than 3 characters shows
// an info snack bar; otherwise the header opens its confirmation over it. The field keeps its text
// between openings.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils
import Norvind.Settings

Dialog {
    id: dialog
    objectName: "changeNameDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    padding: 24
    Component.onCompleted: OverlayStack.track(dialog)
    required property UserProfilContainerState profile
    property alias text: field.text
    // The name may go on to the confirmation.
    signal confirmRequested()

    background: Rectangle { color: Theme.dialogBackground; radius: 20 }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TextField {
            id: field
            objectName: "nameField"
            Layout.fillWidth: true
            placeholderText: Loc.texts.enterUsername
            maximumLength: dialog.profile.maxNameLength
            color: Theme.text
            font.pixelSize: 16
            background: Rectangle {
                color: "transparent"
                radius: 6
                border.width: field.activeFocus ? 2 : 1
                border.color: Theme.primary
            }
        }
        Label {
            objectName: "nameCounter"
            Layout.alignment: Qt.AlignRight
            text: field.text.length + "/" + dialog.profile.maxNameLength
            color: Theme.text
            opacity: 0.6
            font.pixelSize: 12
        }
        Item { Layout.preferredHeight: 30 }
        Button {
            id: change
            objectName: "changeNameButton"
            Layout.alignment: Qt.AlignHCenter
            text: Loc.texts.changeName
            contentItem: Text {
                text: change.text
                color: Theme.onAccent
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 44
                implicitWidth: 180
                radius: 22
                color: change.pressed ? Qt.darker(Theme.primary, 1.2) : Theme.primary
            }
            onClicked: {
                if (dialog.profile.submitName(field.text))
                    dialog.confirmRequested();
            }
        }
    }
}
