// A live counter of waiting items: the icon, the count in large bold type (a failure mark when its
// query fails) and the label, on a card tinted with the accent colour.
import QtQuick
import Norvind.AdminPanel
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: card
    property string icon
    property string label
    property color accent
    property alias kind: pending.kind

    implicitHeight: 96
    radius: 16
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.3)

    PendingCount { id: pending }

    Rectangle {
        id: badge
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 12
        color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.2)
        SvgIcon {
            anchors.centerIn: parent
            path: card.icon
            color: card.accent
        }
    }
    Column {
        anchors.left: badge.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 6
            Text {
                objectName: "statCount"
                visible: !pending.failed
                text: String(pending.count)
                color: Theme.text
                font.pixelSize: 28
                font.bold: true
            }
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: pending.failed
                objectName: "statFailed"
                path: "error"
                color: Theme.red
                size: 30
            }
        }
        Text {
            width: parent.width
            text: card.label
            color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.7)
            font.pixelSize: 13
            elide: Text.ElideRight
        }
    }
}
