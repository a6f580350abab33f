// The hover and press highlight of a control, drawn on the control itself: a faint shade of the
// text colour as its background (or, in IconButton, as a disc inside it). The style's own highlight
// is drawn by animated nodes that Qt's software renderer places from the window's top-left corner
// and does not clip, so it lands away from the control.
import QtQuick
import Norvind.Theme

Rectangle {
    property bool down: false
    property bool hovered: false
    color: Qt.alpha(Theme.text, down ? 0.16 : hovered ? 0.08 : 0)
}
