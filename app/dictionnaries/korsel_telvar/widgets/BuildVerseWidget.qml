// A verse found by a search: its text and, in brackets, its reference, with the search text in bold
// on the primary colour. Not expandable.
import QtQuick
import Norvind.Dictionary
import Norvind.Theme

Item {
    id: view
    property string text
    property string reference  // empty when the verse has none
    property string searchText: ""
    readonly property color bodyColor: Theme.text
    // A verse without a reference shows its text alone.
    readonly property string shown: reference ? text + " [" + reference + "]" : text

    implicitHeight: frame.height + 10

    Rectangle {
        id: frame
        x: 5
        y: 5
        width: view.width - 10
        height: label.implicitHeight + 24
        radius: 12
        color: Qt.rgba(view.bodyColor.r, view.bodyColor.g, view.bodyColor.b, 0.05)
        border.width: 1
        border.color: Qt.rgba(view.bodyColor.r, view.bodyColor.g, view.bodyColor.b, 0.06)
        Text {
            id: label
            x: 16
            y: 12
            width: frame.width - 32
            textFormat: Text.RichText
            text: Highlighter.richText(view.shown, view.searchText,
                                       Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.5).toString())
            color: view.bodyColor
            font.pixelSize: 14
            wrapMode: Text.Wrap
            clip: true
        }
    }
}
