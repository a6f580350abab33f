// The comments of one post in a modal sheet: ten at a time, oldest first, each with its replies,
// and below them the input that sends a comment or a reply. It opens at 0.7 of the window and is
// dragged up to its full height or down to close.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

BottomSheet {
    id: sheet
    objectName: "commentsSheet"
    required property string postId

    initialFraction: 0.7
    minFraction: 0.699
    maxFraction: 1.0
    cornerRadius: 15
    onClosed: destroy()

    CommentsScreenController {
        id: comments
        postId: sheet.postId
        onSent: {
            input.text = ""
            input.focus = false
        }
    }

    // The panel fills the window: the input was tapped, or a comment is answered.
    function extendDraggableSheet() {
        sheet.fraction = sheet.maxFraction
    }

    function respondTo(comment: commentRow) {
        comments.onRespond(comment.id, comment.parentCommentId, comment.authorEmail)
        extendDraggableSheet()
        if (!input.activeFocus)
            input.forceActiveFocus()
        input.text = "@" + comment.author + " "
        input.cursorPosition = input.length
    }

    Item {
        anchors.fill: parent
        BusyIndicator {
            objectName: "commentsLoading"
            anchors.centerIn: parent
            visible: comments.isLoading && comments.comments.count === 0
            running: visible
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 12
            spacing: 8
            visible: !(comments.isLoading && comments.comments.count === 0)

            Text {
                text: Loc.texts.comments
                color: Theme.text
                font.pixelSize: 16
                font.bold: true
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.alpha(Theme.muted, 0.3)
            }

            ListView {
                id: list
                objectName: "commentsList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: comments.comments.count > 0
                clip: true
                spacing: 4
                model: comments.comments
                delegate: CommentContainer {
                    width: list.width
                    controller: comments
                    onRespond: (c) => sheet.respondTo(c)
                    onOpenProfile: (name, email) => {
                        profileDialog.name = name
                        profileDialog.email = email
                        profileDialog.open()
                    }
                    onDeleteRequested: (c) => deleteDialog.ask(c)
                }
                // The end of the list asks for the next page (not its start).
                onAtYEndChanged: if (atYEnd && contentY !== 0) comments.fetchComments()
                // A first page that does not fill the panel asks for more at once.
                onContentHeightChanged: fillLater.restart()
                onHeightChanged: fillLater.restart()
                Timer {
                    id: fillLater
                    interval: 0
                    onTriggered: {
                        if (list.visible && comments.hasMore && !comments.isLoading && comments.error === ""
                                && list.contentHeight < list.height)
                            comments.fetchComments()
                    }
                }
            }

            // Below the list, not its footer: Qt 6.4's list views cannot build a footer from this
            // bound document.
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                visible: comments.isLoading
                running: visible
            }

            Item {
                objectName: "noCommentsView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: comments.comments.count === 0
                Column {
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: comments.error !== "" ? comments.error : Loc.texts.noComments
                        color: Theme.text
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: comments.error === ""
                        text: Loc.texts.beFirstToWrite
                        color: Theme.text
                        font.pixelSize: 12
                    }
                }
            }

            Text {
                objectName: "commentsError"
                Layout.fillWidth: true
                visible: comments.error !== "" && comments.comments.count > 0
                text: comments.error
                color: Theme.error
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(input.implicitHeight, 4 * 24 + input.topPadding + input.bottomPadding)
                    TextArea {
                        id: input
                        objectName: "commentInput"
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 16
                        color: Theme.text
                        placeholderText: Loc.texts.addComment
                        placeholderTextColor: Theme.muted
                        // The style's text area has no side padding: the filled box needs it.
                        leftPadding: 12
                        rightPadding: 12
                        background: Rectangle {
                            radius: 8
                            color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06)
                            border.width: input.activeFocus ? 2 : 1
                            border.color: input.activeFocus ? Theme.secondary
                                                            : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.12)
                        }
                        onTextChanged: comments.textEdited(text)
                        onPressed: sheet.extendDraggableSheet()
                    }
                }
                SendButton {
                    objectName: "sendCommentButton"
                    implicitWidth: 56
                    flat: true
                    controller: comments.sendButton
                    onClicked: comments.send(input.text)
                }
            }
        }
    }

    UserProfileDialog {
        id: profileDialog
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteCommentDialog"
        property commentRow comment
        function ask(c: commentRow) {
            comment = c
            open()
        }
        title: Loc.texts.deleteComment
        text: Loc.texts.areYouSure
        confirmText: Loc.texts.delete
        onConfirmed: comments.deleteComment(comment.id, comment.parentCommentId)
    }
}
