// A menu in the theme's colours, as the post context menu. The style's own menu draws its panel
// through a shadow layer that the software renderer leaves out (its items then float over the page),
// and its items would take the style's light colours in a dark theme.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Norvind.Theme

Menu {
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.foreground: Theme.text
    background: MenuPanel {
        implicitWidth: 200
        implicitHeight: 48
    }
}
