// The root view: rebuilt on theme and size changes; holds the Escape handler, the router's pages
// and the snack-bar host.
import QtQuick
import QtQuick.Controls.Material
import Norvind.Authentication
import Norvind.Base
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: root

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background
    Material.foreground: Theme.text

    // What opens in the window's overlay takes the same colours from the window.
    WindowTheme {
        item: root
        dark: Theme.dark
        primary: Theme.primary
        accent: Theme.primary
        background: Theme.background
        foreground: Theme.text
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    }

    // Each rebuild of the root (size, theme or locale change) hands the screens a new sign-in facade.
    onWidthChanged: AuthProvider.rebuild()
    onHeightChanged: AuthProvider.rebuild()
    Connections {
        target: Theme
        function onChanged() { AuthProvider.rebuild() }
    }
    Connections {
        target: Loc
        function onLocaleChanged() { AuthProvider.rebuild() }
    }

    // Escape closes the topmost open sheet, dialog or pop-up; with none open it pops the root
    // navigator when it can.
    EscapeShortcut {
        onBack: Globals.navKey.maybePop()
    }

    RouterView {
        id: routerView
        anchors.fill: parent
        router: AppRouter
    }

    SnackBarView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        host: Globals.scaffoldMessengerKey
    }
}
