// The sheet in which a signed-in user proposes a poem: title, author, link, text and, optionally, an
// audio recording with its reader's name. Sending uploads the recording and adds the poem for review;
// the sheet closes two seconds after the success.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

BottomSheet {
    id: sheet
    initialFraction: 0.9
    minFraction: 0.6
    maxFraction: 0.95
    // Each opening starts empty: the form lives while the sheet is open, and the fields show its
    // values (typing keeps them bound), so what they show is what is sent.
    property PoemSubmissionForm form: null

    onAboutToShow: form = formComponent.createObject(sheet)
    onClosed: {
        if (form)
            form.destroy()
        form = null
    }

    Component {
        id: formComponent
        PoemSubmissionForm {
            objectName: "poemSubmissionForm"
            onFinished: sheet.close()
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "audioFileDialog"
        title: Loc.texts.uploadMp3File
        fileMode: FileDialog.OpenFile
        // The window the sheet shows in, also when the sheet was made before the page had one.
        parentWindow: flick.Window.window
        nameFilters: ["Audio (*.mp3 *.m4a *.aac *.wav *.ogg *.oga *.opus *.flac *.wma *.amr)"]
        onAccepted: if (sheet.form) sheet.form.chooseFile(selectedFile)
        // Over the sheet: Escape closes the chooser first, and the sheet with its form stays.
        Component.onCompleted: OverlayStack.track(fileDialog)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds

        ColumnLayout {
            id: column
            x: 16
            width: flick.width - 32
            spacing: 12
            enabled: sheet.form !== null

            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Loc.texts.addPoem
                color: Theme.text
                font.pixelSize: 22
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    SubmissionField {
                        objectName: "titleField"
                        Layout.fillWidth: true
                        placeholderText: sheet.form ? sheet.form.titleHint : ""
                        text: sheet.form ? sheet.form.title : ""
                        onTextChanged: if (sheet.form) sheet.form.title = text
                    }
                    Text {
                        visible: sheet.form !== null && sheet.form.titleError
                        text: Loc.texts.empty
                        color: Theme.fieldError
                        font.pixelSize: 12
                    }
                }
                SubmissionField {
                    objectName: "authorField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    placeholderText: Loc.texts.nameOfAuthor
                    text: sheet.form ? sheet.form.author : ""
                    onTextChanged: if (sheet.form) sheet.form.author = text
                }
            }

            SubmissionField {
                objectName: "socialLinkField"
                Layout.fillWidth: true
                placeholderText: Loc.texts.socialMediaLink
                text: sheet.form ? sheet.form.socialLink : ""
                onTextChanged: if (sheet.form) sheet.form.socialLink = text
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                SubmissionArea {
                    objectName: "poemContentField"
                    Layout.fillWidth: true
                    placeholderText: Loc.texts.poemContent + "*"
                    text: sheet.form ? sheet.form.content : ""
                    onTextChanged: if (sheet.form) sheet.form.content = text
                }
                Text {
                    visible: sheet.form !== null && sheet.form.contentError
                    text: Loc.texts.empty
                    color: Theme.fieldError
                    font.pixelSize: 12
                }
            }

            Button {
                objectName: "uploadFileButton"
                Layout.fillWidth: true
                visible: sheet.form !== null && sheet.form.chosenFileName === ""
                text: Loc.texts.uploadMp3File
                flat: true
                onClicked: {
                    forceActiveFocus()
                    fileDialog.open()
                }
                background: Rectangle {
                    radius: 10
                    color: "transparent"
                    border.color: Theme.primary
                    border.width: 1
                }
            }

            SubmissionField {
                objectName: "readerField"
                Layout.fillWidth: true
                visible: sheet.form !== null && sheet.form.chosenFileName !== ""
                placeholderText: "Йоьшуриг"
                placeholderTextColor: Theme.muted
                text: sheet.form ? sheet.form.reader : ""
                onTextChanged: if (sheet.form) sheet.form.reader = text
            }
            RowLayout {
                Layout.fillWidth: true
                visible: sheet.form !== null && sheet.form.chosenFileName !== ""
                UserText {
                    objectName: "chosenFileName"
                    Layout.fillWidth: true
                    text: sheet.form ? sheet.form.chosenFileName : ""
                    // The text colour: white on the dark themes, still readable on the light ones.
                    color: Theme.text
                    elide: Text.ElideMiddle
                }
                IconButton {
                    objectName: "removeFileButton"
                    contentItem: SvgIcon { path: "delete"; color: Theme.text }
                    onClicked: sheet.form.clearFile()
                }
            }

            SendControl {
                objectName: "sendControl"
                Layout.alignment: Qt.AlignHCenter
                form: sheet.form
            }
        }
    }
}
