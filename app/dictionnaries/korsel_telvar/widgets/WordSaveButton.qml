// The bookmark of a word: filled when saved. A tap bounces it and saves the word, or asks before
// removing it. It follows the word's saved flag, so every view of the word agrees.
import QtQuick
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: button
    property WordEntry entry
    readonly property bool saved: entry ? entry.isSaved : false

    implicitWidth: 40
    implicitHeight: 40

    SvgIcon {
        id: icon
        anchors.centerIn: parent
        path: button.saved ? "bookmark" : "bookmarkBorder"
        color: Theme.primary
    }

    SequentialAnimation {
        id: bounce
        property int duration: 200
        NumberAnimation { target: icon; property: "scale"; to: 1.3; duration: bounce.duration / 2; easing.type: Easing.OutQuad }
        NumberAnimation { target: icon; property: "scale"; to: 1.0; duration: bounce.duration / 2; easing.type: Easing.OutBounce }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (!button.entry)
                return
            if (button.saved) {
                bounce.duration = 150
                bounce.restart()
                confirm.open()
            } else {
                bounce.duration = 200
                bounce.restart()
                button.entry.save()
            }
        }
    }

    RemoveFavouriteDialog {
        id: confirm
        Component.onCompleted: OverlayStack.track(confirm)
        onAccepted: button.entry.remove()
    }
}
