// Starting the camera, or analysing: a spinner over the progress text.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Norvind.ObjectScanner
import Norvind.Theme

Column {
    id: progress
    required property ScanPageController scan
    spacing: 16
    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        running: progress.visible
        // The application's style draws the spinner in its accent colour.
        Material.accent: Theme.onCamera
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: progress.scan.view === ScanPageController.Loading ? progress.scan.message : "Initializing camera..."
        color: Theme.onCamera
    }
}
