// The author row of a post card: the author's avatar, name and the post's age; a press asks for
// the author's profile.
import QtQuick
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui

Item {
    id: profile
    required property postRow post
    signal openProfile()
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    PressEffect {
        anchors.fill: parent
        onTriggered: profile.openProfile()
        Row {
            id: row
            width: profile.width
            spacing: 8
            UserAvatar {
                id: avatar
                name: profile.post.authorName
                radiusLength: 15
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - avatar.width - row.spacing
                UserText {
                    width: parent.width
                    text: profile.post.authorName
                    color: Theme.text
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                Text {
                    text: profile.post.date
                    color: Theme.muted
                    font.pixelSize: 11
                }
            }
        }
    }
}
