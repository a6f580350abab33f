// The auth gate ("/"): a spinner until the current user is known, then the login page or the splash.
import QtQuick
import QtQuick.Controls
import Norvind 1.0
import "../splash"

Page {
    id: page
    property string routeTransition
    readonly property var theme: Providers.get("ThemeCubit")
    background: Rectangle { color: page.theme ? page.theme.background : "#262625" }

    AuthGate { id: gate }

    Component { id: spinner; Item { BusyIndicator { anchors.centerIn: parent; running: true } } }
    Component { id: login; LoginPage { onSignedIn: gate.signedIn() } }
    Component { id: splash; SplashScreen {} }

    Loader {
        id: content
        objectName: "gateContent"
        anchors.fill: parent
        sourceComponent: gate.status === AuthGate.NotSignedIn ? login
                       : gate.status === AuthGate.SignedIn ? splash : spinner
    }
}
