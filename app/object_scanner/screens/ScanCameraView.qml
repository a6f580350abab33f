// The camera view: the preview, the white corners of the square the analysis keeps, the
// instructions, and the controls (flash, shutter with its cool-down).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtMultimedia
import Norvind.ObjectScanner
import Norvind.Utils
import Norvind.Theme
import Norvind.Ui

Item {
    id: view
    required property ScanPageController scan
    // The preview the controller shows the camera in.
    readonly property alias videoOutput: preview

    VideoOutput {
        id: preview
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
    }

    // The framing guide: white corners of the square the analysis keeps.
    Item {
        id: guide
        readonly property rect square: view.scan.guideSquare(view.width, view.height)
        readonly property real corner: 0.15 * square.width
        x: square.x
        y: square.y
        width: square.width
        height: square.height
        Repeater {
            model: [[0, 0], [1, 0], [0, 1], [1, 1]]
            Item {
                required property var modelData
                anchors.fill: parent
                Rectangle {
                    color: Theme.onCamera
                    width: guide.corner
                    height: 3
                    x: parent.modelData[0] ? guide.width - width : 0
                    y: parent.modelData[1] ? guide.height - height : 0
                }
                Rectangle {
                    color: Theme.onCamera
                    width: 3
                    height: guide.corner
                    x: parent.modelData[0] ? guide.width - width : 0
                    y: parent.modelData[1] ? guide.height - height : 0
                }
            }
        }
    }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        radius: 8
        color: Qt.alpha(Theme.camera, 0.5)
        width: Math.min(instructions.implicitWidth + 24, parent.width - 32)
        height: instructions.implicitHeight + 12
        Text {
            id: instructions
            anchors.fill: parent
            anchors.margins: 6
            text: Loc.tr("scanInstructions")
            color: Theme.onCamera
            font.pixelSize: 13
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // The controls: flash, shutter, and a space keeping the shutter centred.
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 120
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.alpha(Theme.camera, 0.87) }
        }
        RowLayout {
            anchors.fill: parent
            anchors.bottomMargin: 16
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "flash"
                Layout.preferredWidth: 48
                text: view.scan.isFlashOn ? "\u26A1" : "\u26A1\u0338"
                font.pixelSize: 24
                opacity: view.scan.isFlashOn ? 1 : 0.6
                palette.buttonText: Theme.onCamera
                onClicked: view.scan.toggleFlash()
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                id: shutter
                objectName: "shutter"
                readonly property bool ready: view.scan.cooldownSeconds < 1
                width: 72
                height: 72
                radius: 36
                color: ready ? Qt.alpha(Theme.onCamera, 0.2) : Qt.alpha(Theme.muted, 0.5)
                border.color: Theme.onCamera
                border.width: 4
                Rectangle {
                    visible: shutter.ready
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    radius: 28
                    color: Theme.onCamera
                }
                Text {
                    visible: !shutter.ready
                    anchors.centerIn: parent
                    text: view.scan.cooldownSeconds
                    color: Theme.onCamera
                    font.bold: true
                    font.pixelSize: 24
                }
                TapHandler {
                    enabled: shutter.ready
                    onTapped: view.scan.capture()
                }
            }
            Item { Layout.fillWidth: true }
            Item { Layout.preferredWidth: 48 }
            Item { Layout.fillWidth: true }
        }
    }
}
