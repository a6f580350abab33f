// The first page of the router ("/").
import QtQuick
import QtQuick.Controls
import Norvind 1.0
import "../utils"

Page {
    id: page
    property string routeTransition
    readonly property var theme: Providers.get("ThemeCubit")
    background: Rectangle { color: page.theme ? page.theme.background : "#262625" }

    ResponsiveCenter {
        anchors.fill: parent
        maxWidth: 500
        Column {
            anchors.centerIn: parent
            spacing: 20
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: Assets.url("assets/images/logo.svg")
                sourceSize.height: 100
                height: 100
                fillMode: Image.PreserveAspectFit
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Норвинд"
                font.pixelSize: 30
                color: page.theme ? page.theme.primary : "#1E7169"
            }
        }
    }
}
