// The panel under the app's menus: the page's background with a faint edge in the text colour.
import QtQuick
import Norvind.Theme

Rectangle {
    radius: 4
    color: Theme.background
    border.color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.12)
}
