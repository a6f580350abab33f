// One face of a cleaning card: the text centred in semi-bold type on a panel shaded with the
// language's colour, the language tag at the top left and a small flip hint at the top right.
import QtQuick
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: side
    property string text
    property string code
    property color languageColor

    radius: 16
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Qt.rgba(side.languageColor.r, side.languageColor.g, side.languageColor.b, 0.28) }
        GradientStop { position: 1; color: Qt.rgba(side.languageColor.r, side.languageColor.g, side.languageColor.b, 0.12) }
    }
    border.width: 1
    border.color: Qt.rgba(side.languageColor.r, side.languageColor.g, side.languageColor.b, 0.45)

    Rectangle {
        objectName: "languageTag"
        x: 10
        y: 10
        width: 34
        height: 22
        radius: 6
        color: side.languageColor
        Text {
            anchors.centerIn: parent
            text: side.code
            color: Theme.onAccent
            font.pixelSize: 11
            font.bold: true
        }
    }
    SvgIcon {
        x: side.width - width - 10
        y: 10
        path: "flip"
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.5)
        size: 16
    }
    UserText {
        anchors.fill: parent
        anchors.leftMargin: 52
        anchors.rightMargin: 52
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: side.text
        color: Theme.text
        font.pixelSize: 17
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
}
