// The camera is not allowed: why, and the way to grant it.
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
    RaisedButton {
        Layout.alignment: Qt.AlignHCenter
        Layout.minimumWidth: 200
        Layout.minimumHeight: 48
        // A permanent refusal can only be lifted in the system's settings, which a desktop does not
        // have for one program: the settings button then does nothing.
        text: view.scan.isPermanentlyDenied ? "\u2699  " + Loc.tr("settings")
                                            : "\u{1F4F7}  " + Loc.tr("scanGrantAccess")
        onClicked: {
            if (!view.scan.isPermanentlyDenied)
                view.scan.checkPermission()
        }
    }
}
