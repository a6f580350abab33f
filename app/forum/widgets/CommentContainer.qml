// One comment of the comments sheet with its replies: the author's avatar and name, the age and the
// text, "respond", the menu with delete and report; under it the links that read the replies page
// by page and the replies, drawn the same way one level deep.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: container
    // The row of the comment: its values, its replies and which links it shows.
    required property commentRow comment
    // The sheet's controller. Not named "sheet": in the sheet's handlers on this delegate, a property
    // of that name would hide the sheet's own id.
    required property CommentsScreenController controller
    signal respond(commentRow comment)
    signal openProfile(string name, string email)
    signal deleteRequested(commentRow comment)

    implicitHeight: column.implicitHeight + 12

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 4

        CommentRow {
            Layout.fillWidth: true
            entry: container.comment
        }

        RepliesLink {
            objectName: "viewMoreLink"
            Layout.leftMargin: 40
            visible: container.comment.showsRepliesLink
            label: Loc.texts.viewMore + " (" + container.comment.nbReplies + ")"
            onActivated: container.controller.fetchReplies(container.comment.id)
        }

        Repeater {
            model: container.comment.replies
            delegate: CommentRow {
                required property commentRow modelData
                Layout.fillWidth: true
                Layout.leftMargin: 40
                entry: modelData
            }
        }

        RepliesLink {
            objectName: "moreRepliesLink"
            Layout.leftMargin: 80
            visible: container.comment.showsMoreRepliesLink
            label: Loc.texts.viewMore
            onActivated: container.controller.fetchReplies(container.comment.id)
        }
    }

    // One comment or reply.
    component CommentRow: RowLayout {
        id: commentItem
        required property commentRow entry
        spacing: 10

        PressEffect {
            Layout.alignment: Qt.AlignTop
            onTriggered: container.openProfile(commentItem.entry.author, commentItem.entry.authorEmail)
            UserAvatar {
                name: commentItem.entry.author
                radiusLength: 15
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            // A long name is cut short: the age and the menu stay in the row.
            Item {
                Layout.fillWidth: true
                implicitHeight: nameRow.implicitHeight
                Row {
                    id: nameRow
                    width: parent.width
                    spacing: 6
                    UserText {
                        objectName: "commentAuthor"
                        width: Math.min(implicitWidth,
                            nameRow.width - (age.visible ? age.width + nameRow.spacing : 0))
                        text: commentItem.entry.author
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: 12
                    }
                    Text {
                        id: age
                        visible: commentItem.entry.age !== ""
                        text: commentItem.entry.age
                        color: Theme.muted
                        font.pixelSize: 11
                    }
                }
                MouseArea {
                    width: nameRow.childrenRect.width
                    height: parent.height
                    onClicked: container.openProfile(commentItem.entry.author, commentItem.entry.authorEmail)
                }
            }
            UserText {
                objectName: "commentContent"
                Layout.fillWidth: true
                text: commentItem.entry.content
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 15
            }
            Text {
                objectName: "respondLink"
                visible: commentItem.entry.showsRespond
                text: Loc.texts.respond
                color: Theme.muted
                font.pixelSize: 11
                MouseArea {
                    anchors.fill: parent
                    onClicked: container.respond(commentItem.entry)
                }
            }
        }

        IconButton {
            id: more
            objectName: "commentMenuButton"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 32
            implicitHeight: 32
            contentItem: SvgIcon {
                path: "moreVert"
                size: 18
                color: Theme.muted
            }
            onClicked: menu.popup(more, 0, more.height)
            ThemedMenu {
                id: menu
                ThemedMenuItem {
                    objectName: "deleteCommentItem"
                    visible: commentItem.entry.canDelete
                    height: visible ? implicitHeight : 0
                    text: Loc.texts.delete
                    onTriggered: container.deleteRequested(commentItem.entry)
                }
                ThemedMenuItem {
                    objectName: "reportCommentItem"
                    text: Loc.texts.report
                    onTriggered: container.controller.report(commentItem.entry.id, commentItem.entry.parentCommentId)
                }
            }
        }
    }

    // A short grey line and a link text.
    component RepliesLink: Item {
        id: link
        property string label
        signal activated()
        implicitWidth: linkRow.implicitWidth
        implicitHeight: linkRow.implicitHeight
        Row {
            id: linkRow
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 25
                height: 1
                color: Theme.muted
            }
            Text {
                text: link.label
                color: Theme.muted
                font.pixelSize: 11
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: link.activated()
        }
    }
}
