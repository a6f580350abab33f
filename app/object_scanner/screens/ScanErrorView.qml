// A failed scan: the warning, the error's text and the way to try again.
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
        text: view.scan.message
        color: Theme.text
        opacity: 0.8
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    RaisedButton {
        Layout.alignment: Qt.AlignHCenter
        text: "\u21BB  " + Loc.tr("scanTryAgain")
        onClicked: view.scan.reset()
    }
}
