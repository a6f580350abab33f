// The action box of a post card: the comment counter, which opens the comments, and the like control.
import QtQuick
import Norvind.Forum
import Norvind.Ui
import Norvind.Theme

Row {
    id: actions
    required property postRow post
    signal openComments()
    spacing: 8
    padding: 4
    leftPadding: 10
    rightPadding: 6

    Item {
        implicitWidth: comments.implicitWidth + 8
        implicitHeight: comments.implicitHeight + 8
        anchors.verticalCenter: parent.verticalCenter
        Row {
            id: comments
            anchors.centerIn: parent
            spacing: 4
            RollingCounter {
                objectName: "commentCount"
                anchors.verticalCenter: parent.verticalCenter
                value: actions.post.nbComments
                color: Theme.muted
                pixelSize: 13
                duration: 500
            }
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                path: "chatBubble"
                size: 13
                color: Theme.muted
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: actions.openComments()
        }
    }

    PostLikeButton {
        anchors.verticalCenter: parent.verticalCenter
        post: actions.post
    }
}
