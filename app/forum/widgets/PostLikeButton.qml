// The like control of a post card: its own count and a heart, red while this device likes the post.
import QtQuick
import Norvind.Forum
import Norvind.Ui
import Norvind.Theme

Item {
    id: button
    required property postRow post
    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8
    readonly property color look: like.liked ? Theme.red : Theme.muted

    PostLikeController {
        id: like
        postId: button.post.id
        initialLikes: button.post.likes
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        RollingCounter {
            objectName: "likeCount"
            anchors.verticalCenter: parent.verticalCenter
            value: like.likeCount
            color: button.look
            pixelSize: 13
            duration: 500
        }
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            path: like.liked ? "favorite" : "favoriteBorder"
            size: 13
            color: button.look
        }
    }

    MouseArea {
        objectName: "likeTap"
        anchors.fill: parent
        onClicked: like.toggleLikePost()
    }
}
