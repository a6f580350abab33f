// A small tag of the expression of the day: "syn" or "ant" and the word, on a faint fill of its colour.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Theme

Rectangle {
    id: tag
    property string text
    property string kind
    property color tagColor
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 6
    color: Qt.rgba(tagColor.r, tagColor.g, tagColor.b, 0.1)
    Label {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: (tag.kind === "syn" ? "syn" : "ant") + " " + tag.text
        font.pixelSize: 11
        font.weight: Font.Medium
        font.family: Theme.fontFamily
        color: Qt.rgba(tag.tagColor.r, tag.tagColor.g, tag.tagColor.b, 0.7)
    }
}
