// A flat drop-down in the theme's colours, lit on itself when hovered or pressed; its list opens on
// the page's background with the entry under the pointer shaded.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Theme

ComboBox {
    id: control
    flat: true
    contentItem: Text {
        leftPadding: 8
        text: control.displayText
        elide: Text.ElideRight
        color: Theme.bodyText
        font: control.font
        verticalAlignment: Text.AlignVCenter
    }
    // Inset from the row's height as the style's own.
    topInset: 6
    bottomInset: 6
    background: Highlight {
        implicitWidth: 120
        implicitHeight: 48
        radius: 4
        down: control.pressed
        hovered: control.hovered || control.visualFocus
    }
    popup.background: Rectangle { color: Theme.background; radius: 6 }
    delegate: ItemDelegate {
        id: entry
        required property string modelData
        required property int index
        width: control.width
        contentItem: Text { text: entry.modelData; color: Theme.bodyText; font: control.font }
        background: Rectangle { color: entry.highlighted ? Qt.alpha(Theme.muted, 0.2) : Theme.background }
        highlighted: control.highlightedIndex === index
    }
}
