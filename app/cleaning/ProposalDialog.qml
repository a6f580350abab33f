// The form to propose a pair: a Russian and a Chechen text of at most 50 characters each, with
// their counters, and the send button. Tapping outside closes it; the texts stay with the screen.
import QtQuick
import QtQuick.Controls
import Norvind.Cleaning
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Popup {
    id: dialog
    required property CleaningController controller

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    width: Math.min(400, (parent ? parent.width : 400) - 32)
    padding: 24
    Component.onCompleted: OverlayStack.track(dialog)

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 20
    }

    component LimitedField: Column {
        id: field
        property alias text: input.text
        property string label
        property string name
        property int maxLength: 50
        // Characters typed, as the limit counts them (an emoji is one).
        property int count: input.length
        spacing: 4
        TextField {
            id: input
            objectName: field.name
            width: parent.width
            placeholderText: field.label
            // The field counts UTF-16 units; the controller cuts at maxLength characters, whole.
            maximumLength: 2 * field.maxLength
            color: Theme.text
            placeholderTextColor: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
        }
        Text {
            anchors.right: parent.right
            text: field.count + "/" + field.maxLength
            color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
            font.pixelSize: 12
        }
    }

    Column {
        width: parent.width
        spacing: 16
        Text {
            width: parent.width
            // The fourth letter of the second word is the Latin capital I.
            text: "Дош т\u0049етоха"
            color: Theme.text
            font.pixelSize: 20
            font.bold: true
        }
        LimitedField {
            id: russianField
            width: parent.width
            name: "russianField"
            maxLength: dialog.controller.maxLength
            count: dialog.controller.characterCount(text)
            label: Loc.texts.russianWord
            text: dialog.controller.russianText
            onTextChanged: dialog.controller.russianText = text
        }
        LimitedField {
            id: chechenField
            width: parent.width
            name: "chechenField"
            maxLength: dialog.controller.maxLength
            count: dialog.controller.characterCount(text)
            label: Loc.texts.chechenWord
            text: dialog.controller.chechenText
            onTextChanged: dialog.controller.chechenText = text
        }
        SendButton {
            objectName: "submitButton"
            anchors.horizontalCenter: parent.horizontalCenter
            controller: dialog.controller.button
            text: Loc.texts.submit
            onClicked: dialog.controller.submit()
        }
    }
}
