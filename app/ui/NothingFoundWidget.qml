// Nothing found: the vector animation above the "nothingFound" text, centred.
import QtQuick
import Qt.labs.lottieqt
import Norvind.Base
import Norvind.Theme
import Norvind.Utils

Item {
    id: view
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width
        spacing: 0
        Item {
            width: parent.width
            height: 80 + 16
            LottieAnimation {
                id: animation
                anchors.centerIn: parent
                // The animation's own size is 80 x 80.
                source: Assets.url("assets/images/nothing-found.json")
                loops: LottieAnimation.Infinite
                autoPlay: true
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Loc.texts.nothingFound
            color: Theme.text
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
}
