// The like control of the full screen: a heart without a count, filled in the secondary colour when
// liked, with a burst of bubbles on a like.
import QtQuick
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui

Item {
    id: button
    objectName: "fullScreenLikeButton"
    property PoemEntry poem
    implicitWidth: 40
    implicitHeight: 40

    SvgIcon {
        anchors.centerIn: parent
        size: 30
        path: button.poem && button.poem.liked ? "favorite" : "favoriteBorder"
        color: button.poem && button.poem.liked ? Theme.secondary : Theme.muted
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
