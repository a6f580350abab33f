// One label the image analysis found, as a tinted chip.
import QtQuick
import Norvind.Theme

Rectangle {
    id: chip
    required property string modelData
    radius: 14
    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
    implicitWidth: chipText.implicitWidth + 20
    implicitHeight: chipText.implicitHeight + 10
    Text {
        id: chipText
        anchors.centerIn: parent
        text: chip.modelData
        color: Theme.text
    }
}
