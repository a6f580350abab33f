// A card with two faces: a tap turns it around its vertical axis to the other face, a further tap
// turns it back.
import QtQuick

Flipable {
    id: card
    property bool flipped: false
    property int duration: 500
    signal tapped()

    transform: Rotation {
        id: rotation
        origin.x: card.width / 2
        origin.y: card.height / 2
        axis { x: 0; y: 1; z: 0 }
        angle: card.flipped ? 180 : 0
        Behavior on angle { NumberAnimation { duration: card.duration; easing.type: Easing.InOutQuad } }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            card.flipped = !card.flipped
            card.tapped()
        }
    }
}
