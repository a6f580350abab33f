// A tab label with its count: the label, cut with an ellipsis when too long, and a small round badge
// at its upper end corner showing the count in white; the badge slides in when it first shows.
import QtQuick
import Norvind.Theme

Item {
    id: label
    property string text
    property string count
    property color color: Theme.secondary

    implicitWidth: title.implicitWidth + badge.width + 2
    implicitHeight: title.implicitHeight + 12

    Text {
        id: title
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, label.width - badge.width - 2)
        text: label.text
        color: label.color
        font.pixelSize: 14
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
    Rectangle {
        id: badge
        objectName: "countBadge"
        readonly property string shown: label.count
        x: title.width + 2
        y: 0
        width: Math.max(18, countText.implicitWidth + 8)
        height: 18
        radius: 9
        color: Theme.secondary
        Text {
            id: countText
            anchors.centerIn: parent
            text: badge.shown
            color: Theme.onAccent
            font.pixelSize: 10
            font.bold: true
        }
        transform: Translate { id: slide; x: 0 }
        Component.onCompleted: slideIn.start()
        ParallelAnimation {
            id: slideIn
            NumberAnimation { target: slide; property: "x"; from: -8; to: 0; duration: 250; easing.type: Easing.OutCubic }
            NumberAnimation { target: badge; property: "opacity"; from: 0; to: 1; duration: 250 }
        }
    }
}
