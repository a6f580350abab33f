// No dictionary entry matches: the photo, the hint, the labels found and the way to try again.
import QtQuick
import QtQuick.Layouts
import Norvind.ObjectScanner
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

ColumnLayout {
    id: view
    required property ScanPageController scan
    spacing: 12
    Image {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 150
        Layout.preferredHeight: 150
        source: view.scan.imageUrl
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
        visible: view.scan.labelChips.length > 0
        Layout.alignment: Qt.AlignHCenter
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
    RaisedButton {
        Layout.alignment: Qt.AlignHCenter
        text: "\u{1F4F7}  " + Loc.tr("scanTryAgain")
        onClicked: view.scan.reset()
    }
}
