// The author row of a post card: the author's avatar, name and the post's age; a tap asks for the
// author's profile.
import QtQuick
import Norvind.Theme

Item {
    id: profile
    required property var post
    signal openProfile()
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        width: parent.width
        spacing: 8
        Rectangle {
            id: avatar
            width: 30
            height: 30
            radius: 15
            color: "grey"
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - avatar.width - row.spacing
            Text {
                width: parent.width
                text: profile.post.authorName
                color: Theme.text
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            Text {
                text: profile.post.date
                color: "grey"
                font.pixelSize: 11
            }
        }
    }

    TapHandler {
        onTapped: profile.openProfile()
    }
}
