// The auth gate ("/"): a spinner until the current user is known, then the login page or the splash.
import QtQuick
import QtQuick.Controls.Material
import Norvind.Authentication
import Norvind.Splash
import Norvind.Theme

Page {
    id: page
    property string routeTransition
    background: Rectangle { color: Theme.background }

    AuthGate { id: gate }

    Component { id: spinner; Item { BusyIndicator { anchors.centerIn: parent; running: true } } }
    Component { id: login; LoginPage {} }
    Component { id: splash; SplashScreen {} }

    Loader {
        id: content
        objectName: "gateContent"
        anchors.fill: parent
        sourceComponent: gate.status === AuthGate.NotSignedIn ? login
                       : gate.status === AuthGate.SignedIn ? splash : spinner
    }
    // Only the login page signs in.
    Connections {
        target: content.item
        ignoreUnknownSignals: true
        function onSignedIn() { gate.signedIn() }
    }
}
