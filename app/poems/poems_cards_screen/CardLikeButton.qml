// The like control of a poem card: the count at the left of a heart, filled red when liked and
// outlined grey when not; a like bursts into bubbles in the secondary colour.
import QtQuick
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme

RowLayout {
    id: button
    objectName: "cardLikeButton"
    property PoemEntry poem
    spacing: 6

    Text {
        objectName: "likeCount"
        text: button.poem ? button.poem.likes : ""
        color: Theme.text
        font.pixelSize: 16
    }
    Item {
        implicitWidth: 30
        implicitHeight: 30
        PoemIcon {
            anchors.centerIn: parent
            size: 30
            path: button.poem && button.poem.liked ? "favorite" : "favoriteBorder"
            color: button.poem && button.poem.liked ? "red" : "grey"
        }
        LikeBurst {
            id: burst
            anchors.centerIn: parent
            color: Theme.secondary
        }
        TapHandler {
            onTapped: {
                if (button.poem.toggleLike())
                    burst.play()
            }
        }
    }
}
