// The content of the new-post sheet: the title, the question's field and the send control. A
// success asks the sheet to close a second later; a failure keeps the text for another try.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: form
    objectName: "submitPostForm"
    signal closeRequested()
    implicitHeight: column.implicitHeight

    SubmitPostController {
        id: submit
        onCloseRequested: form.closeRequested()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Loc.texts.addYourPost
            color: Theme.text
            font.pixelSize: 25
            wrapMode: Text.Wrap
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 80
            Layout.maximumHeight: 10 * 20 + field.topPadding + field.bottomPadding
            TextArea {
                id: field
                objectName: "postField"
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: Theme.text
                placeholderText: Loc.texts.enterText + "*"
                placeholderTextColor: Theme.muted
                // The style's text area has no side padding: the filled box needs it.
                leftPadding: 12
                rightPadding: 12
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06)
                    border.width: field.activeFocus ? 2 : 1
                    border.color: field.activeFocus ? Theme.secondary
                                                    : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.12)
                }
            }
        }

        SendButton {
            objectName: "sendPostButton"
            Layout.alignment: Qt.AlignHCenter
            controller: submit.sendButton
            onClicked: submit.send(field.text)
        }
    }
}
