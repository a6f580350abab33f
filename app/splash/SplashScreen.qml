// The splash: the logo and title growing in with a shimmer while the user's data loads; then the
// tab shell replaces the gate.
import QtQuick
import QtQuick.Controls.Material
import Norvind.Splash
import Norvind.Theme

Item {
    id: splash
    objectName: "splashScreen"
    readonly property color primary: Theme.primary
    readonly property alias controller: controller

    component Mark: Column {
        property color tint
        spacing: 16
        TintedIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            asset: "assets/images/logo.svg"
            color: parent.tint
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Норвинд"
            font.pixelSize: 30
            font.family: Theme.titleFontFamily
            color: parent.tint
        }
    }

    SplashController { id: controller }
    Component.onCompleted: controller.start()

    Rectangle { anchors.fill: parent; color: Theme.background }

    Item {
        id: scaffold
        anchors.centerIn: parent
        width: column.width
        height: column.height
        // Grows from nothing as the splash appears.
        NumberAnimation on scale { from: 0; to: 1; duration: 1000; running: true }

        Mark { id: column; tint: splash.primary }

        // The shimmer: a lighter copy of the mark seen through a narrow window sweeping across it.
        Item {
            id: sweep
            width: 36
            height: column.height
            clip: true
            Mark {
                x: -sweep.x
                tint: Qt.lighter(splash.primary, 1.6)
            }
            NumberAnimation on x {
                from: -sweep.width; to: scaffold.width
                duration: 1500; loops: Animation.Infinite
            }
        }
    }
}
