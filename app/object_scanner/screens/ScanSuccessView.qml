// The scan's outcome: the photo, the labels found, the best entry (its details on a tap) and the
// alternatives (a tap makes one the best), and the way to scan again.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Norvind.ObjectScanner
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Flickable {
    id: view
    required property ScanPageController scan
    // The best entry was tapped.
    signal detailsRequested(scanEntry entry)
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
            source: view.scan.imageUrl
            fillMode: Image.PreserveAspectCrop
            clip: true
        }
        Text {
            visible: view.scan.labelChips.length > 0
            text: Loc.tr("scanDetectedLabels")
            color: Theme.text
            font.bold: true
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: view.scan.labelChips
                LabelChip {}
            }
        }
        Text {
            text: Loc.tr("scanBestMatch")
            color: Theme.text
            font.bold: true
        }
        ScanResultCard {
            Layout.fillWidth: true
            entry: view.scan.bestMatch
            isBestMatch: true
            onTapped: view.detailsRequested(view.scan.bestMatch)
        }
        Text {
            visible: view.scan.alternatives.length > 0
            text: Loc.tr("scanDidYouMean")
            color: Theme.text
            font.bold: true
        }
        Repeater {
            model: view.scan.alternatives
            ScanResultCard {
                required property scanEntry modelData
                Layout.fillWidth: true
                entry: modelData
                onTapped: view.scan.selectEntry(modelData.id)
            }
        }
        RaisedButton {
            Layout.alignment: Qt.AlignHCenter
            text: "\u{1F4F7}  " + Loc.tr("scanAgain")
            onClicked: view.scan.reset()
        }
    }
}
