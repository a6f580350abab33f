// The object scanner: the top bar over one view of the scan's state (the camera with its framing guide
// and shutter, the analysis in progress, the outcome: best entry with alternatives, no match, error, or
// the way to grant the camera), and the sheet of the best entry's details.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.ObjectScanner
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: page
    property string routeTransition
    color: Theme.camera

    ScanPageController {
        id: scanner
        videoOutput: camera.videoOutput
    }

    Component.onCompleted: scanner.start()

    Connections {
        target: page.Window.window
        function onVisibilityChanged(visibility) {
            scanner.windowVisibilityChanged(visibility)
        }
    }

    ScanTopBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        scan: scanner
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }

        ScanCameraView {
            id: camera
            anchors.fill: parent
            visible: scanner.view === ScanPageController.Camera
            scan: scanner
        }

        ScanProgressView {
            anchors.centerIn: parent
            visible: scanner.view === ScanPageController.Initializing || scanner.view === ScanPageController.Loading
            scan: scanner
        }

        // The outcome views sit on the theme's background.
        Rectangle {
            anchors.fill: parent
            color: Theme.background
            visible: scanner.view === ScanPageController.Error || scanner.view === ScanPageController.NoMatch
                     || scanner.view === ScanPageController.PermissionDenied
                     || scanner.view === ScanPageController.Success
        }

        ScanErrorView {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: scanner.view === ScanPageController.Error
            scan: scanner
        }

        ScanPermissionView {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: scanner.view === ScanPageController.PermissionDenied
            scan: scanner
        }

        ScanNoMatchView {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: scanner.view === ScanPageController.NoMatch
            scan: scanner
        }

        ScanSuccessView {
            anchors.fill: parent
            visible: scanner.view === ScanPageController.Success
            scan: scanner
            onDetailsRequested: entry => details.show(entry)
        }
    }

    // The details of the best match, in a sheet from the bottom.
    Drawer {
        id: details
        property scanEntry entry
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
                text: details.entry.che
                color: Theme.text
                font.pixelSize: 26
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: details.entry.ru
                color: Theme.text
                opacity: 0.7
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }
            UserText {
                Layout.fillWidth: true
                text: "\u{1F3F7} Matched: " + details.entry.matchedLabel
                color: Theme.primary
                wrapMode: Text.Wrap
            }
        }
    }
}
