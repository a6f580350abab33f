// The live list of the forum's posts, 15 more at a time, in the order of the screen's filter. Out
// of selection mode a tap opens the post's comments and a right click its context menu; in
// selection mode a tap selects or deselects the post. A post that cannot be read is left out.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Forum
import Norvind.Ui
import Norvind.Theme

Item {
    id: questions
    required property ForumScreenController forum
    required property ContextMenuController menus
    signal openComments(string postId)
    signal deleteRequested(postRow post)
    signal openProfile(string name, string email)

    LivePagedListView {
        id: list
        objectName: "postsList"
        anchors.fill: parent
        model: questions.forum.posts
        bottomMargin: 88
        delegate: Component {
            Item {
                id: row
                required property postRow entry
                required property string documentId
                required property bool readable
                required property int index
                objectName: "post-" + documentId
                width: list.width
                height: readable ? card.implicitHeight : 0
                visible: readable
                // An unreadable post holds an empty row and is not shown.
                readonly property postRow post: entry
                // Re-read on every change of the selection.
                readonly property bool selected: questions.forum.selectedIds.length > 0
                                                 && questions.forum.isSelected(documentId)

                // Under the card: taps its own controls do not take.
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (questions.forum.selectionMode) {
                            questions.forum.togglePostSelection(row.documentId)
                        } else {
                            questions.menus.hide()
                            questions.openComments(row.documentId)
                        }
                    }
                }

                ContextMenuRegion {
                    anchors.fill: parent
                    enabled: !questions.forum.selectionMode
                    controller: questions.menus
                    menu: Component {
                        MyContextMenu {
                            post: row.post
                            forum: questions.forum
                            onDeleteRequested: questions.deleteRequested(row.post)
                        }
                    }
                    PostWidget {
                        id: card
                        width: parent.width
                        post: row.post
                        // In selection mode a tap anywhere on the entry selects it.
                        enabled: !questions.forum.selectionMode
                        opacity: questions.forum.selectionMode && row.selected ? 0.7 : 1.0
                        Behavior on opacity { NumberAnimation { duration: 150 } }
                        onOpenComments: questions.openComments(row.documentId)
                        onOpenProfile: questions.openProfile(row.post.authorName, row.post.authorEmail)
                    }
                }

                // The selection mark over the card's upper right corner.
                Rectangle {
                    objectName: "selectionMark"
                    visible: questions.forum.selectionMode
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    y: 12
                    width: 24
                    height: 24
                    radius: 12
                    color: row.selected ? Theme.red : Qt.alpha(Theme.muted, 0.3)
                    border.width: 2
                    border.color: row.selected ? Theme.red : Qt.alpha(Theme.muted, 0.5)
                    SvgIcon {
                        anchors.centerIn: parent
                        visible: row.selected
                        path: "check"
                        size: 16
                        color: Theme.onAccent
                    }
                }
            }
        }
    }
}
