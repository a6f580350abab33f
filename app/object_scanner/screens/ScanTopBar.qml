// The scanner's top bar: the title with its "BETA" tag, and a refresh action on the outcome views.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.ObjectScanner
import Norvind.Utils
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: bar
    required property ScanPageController scan
    height: 56
    color: Theme.camera
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        Text {
            text: Loc.tr("scanObject")
            color: Theme.onCamera
            font.pixelSize: 20
        }
        Rectangle {
            radius: 6
            color: Qt.alpha(Theme.betaTagFill, 0.15)
            implicitWidth: beta.implicitWidth + 10
            implicitHeight: beta.implicitHeight + 4
            Text {
                id: beta
                anchors.centerIn: parent
                text: "BETA"
                color: Theme.betaTag
                font.pixelSize: 11
                font.bold: true
            }
        }
        Item { Layout.fillWidth: true }
        IconButton {
            visible: bar.scan.showsRefresh
            // White on the black bar whatever the theme (the style would take the theme's text).
            contentItem: Text {
                text: "\u21BB"
                color: Theme.onCamera
                font.pixelSize: 22
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            ToolTip.visible: hovered
            ToolTip.text: Loc.tr("scanAgain")
            onClicked: bar.scan.reset()
        }
    }
}
