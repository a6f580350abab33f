// The object scanner: the camera with its framing guide and shutter, the analysis in progress, and
// the outcome (best entry with alternatives, no match, error) or the way to grant the camera.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtMultimedia
import Norvind.ObjectScanner
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Rectangle {
    id: page
    property string routeTransition
    color: "black"

    ScanPageController {
        id: scan
        videoOutput: preview
    }

    Component.onCompleted: scan.start()

    Connections {
        target: page.Window.window
        function onVisibilityChanged(visibility) {
            scan.windowVisibilityChanged(visibility)
        }
    }

    // The top bar: title with its "BETA" tag, and a refresh action on the outcome views.
    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        color: "black"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Text {
                text: Loc.tr("scanObject")
                color: "white"
                font.pixelSize: 20
            }
            Rectangle {
                radius: 6
                color: Qt.rgba(1, 0.6, 0, 0.15)
                implicitWidth: beta.implicitWidth + 10
                implicitHeight: beta.implicitHeight + 4
                Text {
                    id: beta
                    anchors.centerIn: parent
                    text: "BETA"
                    color: "orange"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                visible: scan.showsRefresh
                // White on the black bar whatever the theme (the style would take the theme's text).
                contentItem: Text {
                    text: "\u21BB"
                    color: "white"
                    font.pixelSize: 22
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTip.visible: hovered
                ToolTip.text: Loc.tr("scanAgain")
                onClicked: scan.reset()
            }
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }

        // The camera view.
        Item {
            anchors.fill: parent
            visible: scan.view === ScanPageController.Camera

            VideoOutput {
                id: preview
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
            }

            // The framing guide: white corners of the square the analysis keeps.
            Item {
                id: guide
                readonly property rect square: scan.guideSquare(body.width, body.height)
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
                            color: "white"
                            width: guide.corner
                            height: 3
                            x: parent.modelData[0] ? guide.width - width : 0
                            y: parent.modelData[1] ? guide.height - height : 0
                        }
                        Rectangle {
                            color: "white"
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
                color: Qt.rgba(0, 0, 0, 0.5)
                width: Math.min(instructions.implicitWidth + 24, parent.width - 32)
                height: instructions.implicitHeight + 12
                Text {
                    id: instructions
                    anchors.fill: parent
                    anchors.margins: 6
                    text: Loc.tr("scanInstructions")
                    color: "white"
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
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.87) }
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.bottomMargin: 16
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        objectName: "flash"
                        Layout.preferredWidth: 48
                        text: scan.isFlashOn ? "\u26A1" : "\u26A1\u0338"
                        font.pixelSize: 24
                        opacity: scan.isFlashOn ? 1 : 0.6
                        palette.buttonText: "white"
                        onClicked: scan.toggleFlash()
                    }
                    Item { Layout.fillWidth: true }
                    Rectangle {
                        id: shutter
                        objectName: "shutter"
                        readonly property bool ready: scan.cooldownSeconds < 1
                        width: 72
                        height: 72
                        radius: 36
                        color: ready ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0.5, 0.5, 0.5, 0.5)
                        border.color: "white"
                        border.width: 4
                        Rectangle {
                            visible: shutter.ready
                            anchors.centerIn: parent
                            width: 56
                            height: 56
                            radius: 28
                            color: "white"
                        }
                        Text {
                            visible: !shutter.ready
                            anchors.centerIn: parent
                            text: scan.cooldownSeconds
                            color: "white"
                            font.bold: true
                            font.pixelSize: 24
                        }
                        TapHandler {
                            enabled: shutter.ready
                            onTapped: scan.capture()
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Item { Layout.preferredWidth: 48 }
                    Item { Layout.fillWidth: true }
                }
            }
        }

        // Starting the camera, or analysing.
        Column {
            anchors.centerIn: parent
            spacing: 16
            visible: scan.view === ScanPageController.Initializing || scan.view === ScanPageController.Loading
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
                // The application's style draws the spinner in its accent colour.
                Material.accent: "white"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: scan.view === ScanPageController.Loading ? scan.message : "Initializing camera..."
                color: "white"
            }
        }

        // The outcome views sit on the theme's background.
        Rectangle {
            anchors.fill: parent
            color: Theme.background
            visible: scan.view === ScanPageController.Error || scan.view === ScanPageController.NoMatch
                     || scan.view === ScanPageController.PermissionDenied
                     || scan.view === ScanPageController.Success
        }

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            visible: scan.view === ScanPageController.Error
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "\u26A0"
                font.pixelSize: 64
                color: Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.7)
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: Loc.tr("scanError")
                color: Theme.text
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: scan.message
                color: Theme.text
                opacity: 0.8
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                text: "\u21BB  " + Loc.tr("scanTryAgain")
                onClicked: scan.reset()
            }
        }

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            visible: scan.view === ScanPageController.PermissionDenied
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "\u{1F4F7}"
                font.pixelSize: 64
                color: Theme.text
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: Loc.tr("scanPermissionRequired")
                color: Theme.text
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: Loc.tr("scanPermissionMessage")
                color: Theme.text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                Layout.minimumWidth: 200
                Layout.minimumHeight: 48
                // A permanent refusal can only be lifted in the system's settings, which a desktop
                // does not have for one program: the settings button then does nothing.
                text: scan.isPermanentlyDenied ? "\u2699  " + Loc.tr("settings")
                                               : "\u{1F4F7}  " + Loc.tr("scanGrantAccess")
                onClicked: {
                    if (!scan.isPermanentlyDenied)
                        scan.checkPermission()
                }
            }
        }

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            visible: scan.view === ScanPageController.NoMatch
            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 150
                Layout.preferredHeight: 150
                source: scan.imageUrl
                fillMode: Image.PreserveAspectCrop
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: Loc.tr("scanNoMatch")
                color: Theme.text
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: Loc.tr("scanNoMatchHint")
                color: Theme.text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                visible: scan.labelChips.length > 0
                Layout.alignment: Qt.AlignHCenter
                text: Loc.tr("scanDetectedLabels")
                color: Theme.text
                font.bold: true
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: scan.labelChips
                    Chip {}
                }
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                text: "\u{1F4F7}  " + Loc.tr("scanTryAgain")
                onClicked: scan.reset()
            }
        }

        Flickable {
            anchors.fill: parent
            visible: scan.view === ScanPageController.Success
            contentHeight: success.implicitHeight + 32
            clip: true
            ColumnLayout {
                id: success
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12
                Image {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 150
                    source: scan.imageUrl
                    fillMode: Image.PreserveAspectCrop
                    clip: true
                }
                Text {
                    visible: scan.labelChips.length > 0
                    text: Loc.tr("scanDetectedLabels")
                    color: Theme.text
                    font.bold: true
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: scan.labelChips
                        Chip {}
                    }
                }
                Text {
                    text: Loc.tr("scanBestMatch")
                    color: Theme.text
                    font.bold: true
                }
                ScanResultCard {
                    Layout.fillWidth: true
                    entry: scan.bestMatch
                    isBestMatch: true
                    onTapped: details.show(scan.bestMatch)
                }
                Text {
                    visible: scan.alternatives.length > 0
                    text: Loc.tr("scanDidYouMean")
                    color: Theme.text
                    font.bold: true
                }
                Repeater {
                    model: scan.alternatives
                    ScanResultCard {
                        required property var modelData
                        Layout.fillWidth: true
                        entry: modelData
                        onTapped: scan.selectEntry(modelData.id)
                    }
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    text: "\u{1F4F7}  " + Loc.tr("scanAgain")
                    onClicked: scan.reset()
                }
            }
        }
    }

    component Chip: Rectangle {
        required property string modelData
        radius: 14
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
        implicitWidth: chipText.implicitWidth + 20
        implicitHeight: chipText.implicitHeight + 10
        Text {
            id: chipText
            anchors.centerIn: parent
            text: parent.modelData
            color: Theme.text
        }
    }

    // The details of the best match, in a sheet from the bottom.
    Drawer {
        id: details
        property var entry: ({})
        function show(e) {
            entry = e
            open()
        }
        edge: Qt.BottomEdge
        width: page.width
        height: Math.min(Math.max(sheet.implicitHeight + 48, page.height * 0.3), page.height * 0.9)
        background: Rectangle {
            color: Theme.background
            radius: 16
        }
        ColumnLayout {
            id: sheet
            x: 24
            y: 24
            width: details.width - 48
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: details.entry.che ?? ""
                color: Theme.text
                font.pixelSize: 26
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: details.entry.ru ?? ""
                color: Theme.text
                opacity: 0.7
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }
            UserText {
                Layout.fillWidth: true
                text: "\u{1F3F7} Matched: " + (details.entry.matchedLabel ?? "")
                color: Theme.primary
                wrapMode: Text.Wrap
            }
        }
    }
}
