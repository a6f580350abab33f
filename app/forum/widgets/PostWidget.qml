// The card of one forum post: the author row, the post's text, and over the lower right corner the
// action box with the comment counter and the like control.
import QtQuick
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui

Item {
    id: card
    required property postRow post
    signal openComments()
    signal openProfile()

    // The theme's body text colour.
    readonly property color tone: Theme.text
    implicitHeight: box.y + box.height + 10 + 12

    Rectangle {
        id: box
        x: 14
        y: 12
        width: card.width - 28
        height: Math.max(110, content.implicitHeight + 16 + 28)
        radius: 16
        color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.05)
        border.color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.06)

        Column {
            id: content
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
            PostUserProfil {
                width: parent.width
                post: card.post
                onOpenProfile: card.openProfile()
            }
            UserText {
                width: parent.width
                text: card.post.content
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 14
                lineHeight: 1.4
                color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.85)
            }
        }
    }

    Rectangle {
        objectName: "postActions"
        anchors.right: box.right
        anchors.rightMargin: 12
        y: box.y + box.height + 10 - height
        width: actions.implicitWidth
        height: actions.implicitHeight
        radius: 12
        color: Theme.background
        border.color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.08)
        PostActions {
            id: actions
            post: card.post
            onOpenComments: card.openComments()
        }
    }
}
