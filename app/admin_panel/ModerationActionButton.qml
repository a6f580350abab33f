// An action of a waiting item: its icon and label in the accent colour, semi-bold, on a surface
// tinted with that colour.
import QtQuick
import Norvind.Ui

Rectangle {
    id: action
    property string icon
    property string label
    property color accent
    signal triggered()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36
    radius: 10
    color: Qt.rgba(accent.r, accent.g, accent.b, area.pressed ? 0.2 : 0.1)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            path: action.icon
            color: action.accent
            size: 18
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: action.label
            color: action.accent
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: action.triggered()
    }
}
