// The forum: the questions users asked about the language, newest first unless another order is
// chosen; the bell, the order menu and, for an administrator, the selection mode that deletes
// several posts at once; the new-post button. A post id given by the route opens its comments.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: screen
    objectName: "forumScreen"
    property string routeTransition
    property string postId

    ForumScreenController {
        id: forum
    }

    function showComments(id: string) {
        menus.hide()
        const sheet = commentsSheet.createObject(screen, { postId: id }) as CommentsBottomSheet
        sheet.open()
    }

    Component.onCompleted: {
        // Once the page is in its window, where the sheet opens.
        if (forum.isPostId(postId))
            openGivenPost.start()
        if (Globals.showBadge)
            Globals.showBadge = false
    }

    Timer {
        id: openGivenPost
        interval: 0
        onTriggered: screen.showComments(screen.postId)
    }

    // 1 s after a success, unless the sheet was closed meanwhile.
    function closeNewPostSheet() {
        if (newPostSheet.opened)
            newPostSheet.close()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ContextMenuController {
        id: menus
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The app bar: the title and the actions, or in selection mode the count and the close icon.
        Item {
            Layout.fillWidth: true
            implicitHeight: 56

            IconButton {
                id: closeSelection
                objectName: "closeSelectionButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                visible: forum.selectionMode
                contentItem: SvgIcon { path: "clear"; color: Theme.text }
                onClicked: forum.toggleSelectionMode()
            }
            // Centred while it fits between the buttons; in a narrow window it moves left of the
            // actions, and is cut short rather than run under them.
            Text {
                objectName: "forumTitle"
                readonly property real start: closeSelection.visible ? closeSelection.width + 8 : 16
                readonly property real end: actions.visible ? actions.x - 8 : parent.width - 16
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, end - start))
                x: Math.max(start, Math.min((parent.width - width) / 2, end - width))
                elide: Text.ElideRight
                text: forum.selectionMode ? forum.selectedIds.length + " selected" : Loc.texts.forum
                color: Theme.text
                font.pixelSize: 18
                font.bold: !forum.selectionMode
            }
            Row {
                id: actions
                objectName: "forumActions"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: !forum.selectionMode
                SubscribeButton {}
                IconButton {
                    objectName: "selectionModeButton"
                    visible: forum.isAdmin
                    contentItem: SvgIcon { path: "checklist"; color: Theme.text }
                    onClicked: forum.toggleSelectionMode()
                }
                IconButton {
                    id: orderButton
                    objectName: "orderButton"
                    contentItem: SvgIcon { path: "filterList"; color: Theme.text }
                    onClicked: orderMenu.popup(orderButton, 0, orderButton.height)
                    ThemedMenu {
                        id: orderMenu
                        ThemedMenuItem { text: Loc.texts.likes; onTriggered: forum.chooseOrder("Likes") }
                        ThemedMenuItem { text: Loc.texts.comments; onTriggered: forum.chooseOrder("Comments") }
                        ThemedMenuItem { text: "Date"; onTriggered: forum.chooseOrder("Date") }
                    }
                }
            }
        }

        ResponsiveCenter {
            Layout.fillWidth: true
            Layout.fillHeight: true
            maxWidth: 800
            LanguageQuestions {
                anchors.fill: parent
                forum: forum
                menus: menus
                onOpenComments: (id) => screen.showComments(id)
                onDeleteRequested: (post) => deletePostDialog.ask(post)
                onOpenProfile: (name, email) => {
                    profileDialog.name = name
                    profileDialog.email = email
                    profileDialog.open()
                }
            }
        }

        // Below the list in selection mode: cancel, and delete with the count.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            visible: forum.selectionMode
            spacing: 12
            Button {
                id: cancelButton
                objectName: "cancelSelectionButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                enabled: !forum.deleting
                onClicked: forum.toggleSelectionMode()
                contentItem: Row {
                    spacing: 6
                    anchors.centerIn: parent
                    SvgIcon { path: "clear"; size: 18; color: Theme.muted; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Cancel"; color: Theme.muted; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    implicitHeight: 44
                    radius: 12
                    color: "transparent"
                    border.color: Theme.muted
                    opacity: cancelButton.enabled ? 1 : 0.5
                }
            }
            Button {
                id: deleteButton
                objectName: "deleteSelectedButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                enabled: forum.selectedIds.length > 0 && !forum.deleting
                onClicked: deleteSelectedDialog.ask(forum.selectedIds)
                contentItem: Row {
                    spacing: 6
                    anchors.centerIn: parent
                    BusyIndicator {
                        visible: forum.deleting
                        running: visible
                        width: 18
                        height: 18
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SvgIcon {
                        visible: !forum.deleting
                        path: "delete"
                        size: 18
                        color: Theme.onAccent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: forum.deleting ? "Deleting..." : "Delete (" + forum.selectedIds.length + ")"
                        color: Qt.alpha(Theme.onAccent, deleteButton.enabled || forum.deleting ? 1 : 0.5)
                        font.pixelSize: 14
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    implicitHeight: 44
                    radius: 12
                    color: Qt.alpha(Theme.red, deleteButton.enabled ? 1 : 0.3)
                }
            }
        }
    }

    RoundButton {
        objectName: "newPostButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        visible: !forum.selectionMode
        width: 56
        height: 56
        contentItem: SvgIcon { path: "add"; color: Theme.onAccent }
        background: Rectangle { radius: 28; color: Theme.primary }
        onClicked: newPostSheet.open()
    }

    BottomSheet {
        id: newPostSheet
        objectName: "newPostSheet"
        width: Math.min(500, parent ? parent.width : 500)
        x: ((parent ? parent.width : width) - width) / 2
        initialFraction: 0.7
        minFraction: 0.7
        maxFraction: 0.7
        onClosed: postForm.active = false
        onAboutToShow: postForm.active = true
        Loader {
            id: postForm
            anchors.fill: parent
            active: false
            sourceComponent: SubmitPostForm {}
            onLoaded: (item as SubmitPostForm).closeRequested.connect(screen.closeNewPostSheet)
        }
    }

    Component {
        id: commentsSheet
        CommentsBottomSheet {}
    }

    UserProfileDialog {
        id: profileDialog
    }

    ConfirmDialog {
        id: deletePostDialog
        objectName: "deletePostDialog"
        property string postId
        function ask(post) {
            postId = post.id
            open()
        }
        title: Loc.texts.delete
        text: Loc.texts.areYouSure
        confirmText: Loc.texts.yes
        cancelText: Loc.texts.no
        onConfirmed: forum.deletePost(postId)
    }

    // The ids selected when delete was pressed are the ones deleted.
    ConfirmDialog {
        id: deleteSelectedDialog
        objectName: "deleteSelectedDialog"
        property var kept: []
        function ask(ids) {
            kept = ids
            open()
        }
        title: Loc.texts.delete
        text: kept.length + " posts will be deleted. " + Loc.texts.areYouSure
        confirmText: Loc.texts.yes
        cancelText: Loc.texts.no
        onConfirmed: forum.deletePosts(kept)
    }
}
