// The root view: rebuilt on theme and size changes; holds the Escape handler, the router's pages
// and the snack-bar host.
import QtQuick
import QtQuick.Controls.Material
import Norvind 1.0

Item {
    id: root
    readonly property var theme: Providers.get("ThemeCubit")

    Material.theme: theme && theme.dark ? Material.Dark : Material.Light
    Material.primary: theme ? theme.primary : "#1E7169"
    Material.accent: theme ? theme.primary : "#1E7169"
    Material.background: theme ? theme.background : "#262625"
    Material.foreground: theme ? theme.text : "#F2FBF9"

    Rectangle {
        anchors.fill: parent
        color: root.theme ? root.theme.background : "#262625"
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    }

    // Each rebuild of the root (size, theme or locale change) hands the screens a new sign-in facade.
    onWidthChanged: AuthProvider.rebuild()
    onHeightChanged: AuthProvider.rebuild()
    Connections {
        target: root.theme
        function onChanged() { AuthProvider.rebuild() }
    }
    Connections {
        target: Loc
        function onLocaleChanged() { AuthProvider.rebuild() }
    }

    // Escape pops the root navigator when it can.
    Shortcut {
        sequence: "Escape"
        context: Qt.ApplicationShortcut
        onActivated: Globals.navKey.maybePop()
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
        theme: root.theme
    }
}
