// The large letter beside an index bar while it is pressed: a circle in the theme's primary colour
// with the letter a little left of its centre. One at a time lives in the window's overlay.
import QtQuick
import Norvind.Theme

Item {
    id: hint
    property string letter
    objectName: "indexHintBubble"
    width: 60
    height: 50

    Behavior on y { NumberAnimation { duration: 200 } }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(hint.width, hint.height)
        height: width
        radius: width / 2
        color: Theme.primary
    }
    Text {
        // Horizontal alignment -0.25: a quarter of the free space's half left of the centre.
        x: (hint.width - implicitWidth) / 2 * 0.75
        anchors.verticalCenter: parent.verticalCenter
        text: hint.letter
        color: Theme.onAccent
        font.pixelSize: 24
    }
}
