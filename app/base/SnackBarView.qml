// The floating snack bar of the host: accent colour, background and icon by kind, above every dialog.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Norvind.Base
import Norvind.Theme
import Norvind.Utils

Item {
    id: bar
    property SnackBarHost host
    height: box.visible ? box.height + 12 : 0

    Component.onCompleted: if (host) host.mounted = true
    Component.onDestruction: if (host) host.mounted = false

    readonly property color textColor: Theme.text
    SnackBarStyle {
        id: look
        kind: bar.host ? bar.host.kind : SnackBarHost.Info
        theme: Theme.themeIndex
    }
    readonly property color accent: look.accent
    readonly property real backgroundOpacity: look.backgroundOpacity

    // Drawn in the window's overlay above the dialogs and sheets and their dimming, so that a snack
    // bar about what a dialog did reads as clearly as any other (the bar spans the window's bottom).
    Rectangle {
        id: box
        objectName: "snackBarBox"
        // Only while shown: the overlay takes part in the input of the window while it holds anything.
        parent: box.shown && box.overlay ? box.overlay : bar
        // Templates names the overlay's type: QtQuick.Controls, which also does, is not loaded by the
        // first screen.
        readonly property Item overlay: bar.T.Overlay.overlay as Item
        readonly property bool shown: bar.host ? bar.host.visible : false
        z: 1000
        visible: box.shown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 12
        height: row.implicitHeight + 24
        radius: 16
        // The accent tint over the page background keeps the text readable.
        color: Qt.tint(Theme.background,
                       Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, bar.backgroundOpacity))
        border.color: Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0.15)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 10
            TintedIcon {
                objectName: "snackBarIcon"
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                Layout.alignment: Qt.AlignVCenter
                width: 20
                asset: look.icon
                color: bar.accent
            }
            Label {
                Layout.fillWidth: true
                text: bar.host ? bar.host.message : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: bar.textColor
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }
}
