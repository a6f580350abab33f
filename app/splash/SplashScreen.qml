// The splash: the logo and title growing in with a shimmer while the user's data loads; then the
// tab shell replaces the gate.
import QtQuick
import QtQuick.Controls
import Norvind 1.0
import "../core/theme"

Item {
    id: splash
    objectName: "splashScreen"
    readonly property var theme: Providers.get("ThemeCubit")
    readonly property color primary: theme ? theme.primary : "#1E7169"
    readonly property alias controller: controller

    SplashController { id: controller }
    Component.onCompleted: controller.start()

    Rectangle { anchors.fill: parent; color: splash.theme ? splash.theme.background : "#262625" }

    Item {
        id: scaffold
        anchors.centerIn: parent
        width: column.width
        height: column.height
        scale: 0
        NumberAnimation on scale { from: 0; to: 1; duration: 1000; running: true }

        Column {
            id: column
            spacing: 16
            TintedIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 100
                asset: "assets/images/logo.svg"
                color: splash.primary
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Норвинд"
                font.pixelSize: 30
                font.family: splash.theme ? splash.theme.titleFontFamily : ""
                color: splash.primary
            }
        }

        // The shimmer: a light band sweeping across the column.
        Item {
            anchors.fill: parent
            clip: true
            Rectangle {
                id: band
                width: parent.width * 0.5
                height: parent.height * 2
                y: -parent.height / 2
                rotation: 20
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.25) }
                    GradientStop { position: 1.0; color: "transparent" }
                }
                NumberAnimation on x {
                    from: -band.width; to: scaffold.width + band.width
                    duration: 1500; loops: Animation.Infinite
                }
            }
        }
    }
}
