// A rounded chip with an icon and a label in a tint (the primary colour by default), for the save
// and share actions of the cards and sheets.
import QtQuick
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: chip
    property string icon
    property string label
    property color tint: Theme.primary
    signal tapped()
    implicitWidth: chipRow.implicitWidth + 24
    implicitHeight: 36
    radius: 18
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.4)
    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 6
        SvgIcon { size: 18; path: chip.icon; color: chip.tint; anchors.verticalCenter: parent.verticalCenter }
        Text { text: chip.label; color: chip.tint; font.pixelSize: 14; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
    }
    MouseArea { anchors.fill: parent; onClicked: chip.tapped() }
}
