// A dense, filled text field of the submission sheet: its label shows as a hint in Maven Pro, and a
// line in the primary colour marks the focus.
import QtQuick
import QtQuick.Controls
import Norvind.Poems
import Norvind.Theme

TextField {
    id: field
    color: Theme.text
    placeholderTextColor: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.55)
    font.family: activeFocus || text.length > 0 ? Theme.fontFamily : PoemFonts.hint
    topPadding: 10
    bottomPadding: 10
    leftPadding: 12
    rightPadding: 12
    background: Rectangle {
        radius: 5
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06)
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: Theme.primary
            visible: field.activeFocus
        }
    }
}
