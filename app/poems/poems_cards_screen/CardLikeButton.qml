// The like control of a poem card: the count at the left of a heart, filled red when liked and
// outlined grey when not; a like bursts into bubbles in the secondary colour, and the count rolls
// only its changed digits (500 ms).
import QtQuick
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui

RowLayout {
    id: button
    objectName: "cardLikeButton"
    property PoemEntry poem
    spacing: 6

    RollingCounter {
        objectName: "likeCount"
        value: button.poem ? button.poem.likes : 0
        duration: 500
        pixelSize: 16
        color: Theme.text
    }
    Item {
        implicitWidth: 30
        implicitHeight: 30
        SvgIcon {
            anchors.centerIn: parent
            size: 30
            path: button.poem && button.poem.liked ? "favorite" : "favoriteBorder"
            color: button.poem && button.poem.liked ? Theme.liked : Theme.muted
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
