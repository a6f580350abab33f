// One cell of the counts row: the count over its label.
import QtQuick
import Norvind.Theme

Column {
    id: cell
    required property string count
    required property string label
    topPadding: 5
    spacing: 6
    bottomPadding: 3
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: cell.count
        textFormat: Text.PlainText
        color: Theme.bodyText
        font.family: Theme.fontFamily
        font.pixelSize: 15
        lineHeight: 1.0
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: cell.label
        color: Theme.bodyText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        lineHeight: 1.0
    }
}
