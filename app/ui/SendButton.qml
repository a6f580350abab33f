// A send button with four looks, driven by its controller: idle (icon and text), loading (a
// spinner), success (a check mark) and error (a cross). A press only emits clicked; the form's
// handler moves the look. Idle, it is the accent with the icon in the raised-button text colour
// (white, or nearly, in every theme), or, flat, the icon in the accent on no ground.
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: button
    property SendButtonController controller: SendButtonController {}
    property string text
    property string icon: "send"
    property color accent: Theme.primary
    property bool flat: false
    readonly property int look: controller.look
    signal clicked()

    implicitWidth: Math.max(120, idleRow.implicitWidth + 32)
    implicitHeight: 44
    radius: height / 2
    color: look === SendButtonController.Error ? Theme.red
         : look === SendButtonController.Success ? Theme.green
         : flat ? "transparent" : accent
    readonly property color idleContent: flat ? accent : Theme.raisedButtonText
    opacity: area.pressed ? 0.85 : 1
    Behavior on color { ColorAnimation { duration: 200 } }

    Row {
        id: idleRow
        anchors.centerIn: parent
        spacing: 8
        visible: button.look === SendButtonController.Idle
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            path: button.icon
            color: button.idleContent
            size: 20
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.idleContent
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }
    BusyIndicator {
        objectName: "sendLoading"
        anchors.centerIn: parent
        width: 28
        height: 28
        running: visible
        visible: button.look === SendButtonController.Loading
    }
    SvgIcon {
        objectName: "sendSuccess"
        anchors.centerIn: parent
        path: "check"
        color: Theme.onAccent
        visible: button.look === SendButtonController.Success
    }
    SvgIcon {
        objectName: "sendError"
        anchors.centerIn: parent
        path: "clear"
        color: Theme.onAccent
        visible: button.look === SendButtonController.Error
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
