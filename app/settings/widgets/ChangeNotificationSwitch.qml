// A notification switch: an 80 x 40 track with the outlined bells at its ends, and a white knob that
// slides to the right when on, carrying the filled bell (crossfading with the struck-out one).
import QtQuick
import Norvind.Theme

Rectangle {
    id: control
    property bool value: false
    signal toggled(bool on)
    width: 80
    height: 40
    radius: 24
    color: Theme.surface

    readonly property string icons: "assets/images/setting_icon/svg/"
    // The large body text's colour (every text style is in the text colour).
    readonly property color bellColour: Theme.text

    TintedIcon {
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 20; height: 20
        asset: control.icons + "notification_outlined_disabled.svg"
        color: control.bellColour
    }
    TintedIcon {
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 20; height: 20
        asset: control.icons + "notification_outlined_enabled.svg"
        color: control.bellColour
    }
    Rectangle {
        id: knob
        objectName: "knob"
        width: 28; height: 28; radius: 14
        color: Theme.onAccent
        anchors.verticalCenter: parent.verticalCenter
        x: control.value ? control.width - width - 4 : 4
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        TintedIcon {
            anchors.centerIn: parent
            width: 20; height: 20
            asset: control.icons + "notification_enabled.svg"
            color: Theme.primary
            opacity: control.value ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
        TintedIcon {
            anchors.centerIn: parent
            width: 20; height: 20
            asset: control.icons + "notification_disabled.svg"
            color: Theme.darkGrey
            opacity: control.value ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }
    TapHandler { onTapped: control.toggled(!control.value) }
}
