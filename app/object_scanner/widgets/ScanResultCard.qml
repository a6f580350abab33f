// One dictionary candidate of a scan: the Chechen word, its Russian translation and, for the best
// match, the label that found it and its score.
import QtQuick
import QtQuick.Layouts
import Norvind.ObjectScanner
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: card
    objectName: "scanResultCard"
    required property scanEntry entry
    property bool isBestMatch: false
    signal tapped()

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.dark ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.05) : Theme.card
    border.width: isBestMatch ? 1.5 : 1
    border.color: isBestMatch ? Theme.primary
                              : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, Theme.dark ? 0.06 : 0.08)

    TapHandler {
        onTapped: card.tapped()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4
        Text {
            Layout.fillWidth: true
            text: card.entry.che
            font.bold: true
            font.pixelSize: 18
            color: card.isBestMatch ? Theme.primary : Theme.text
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            text: card.entry.ru
            color: Theme.text
            opacity: 0.7
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
        }
        RowLayout {
            visible: card.isBestMatch
            Layout.fillWidth: true
            UserText {
                Layout.fillWidth: true
                text: "\u{1F3F7} " + card.entry.matchedLabel
                color: Theme.secondary
                elide: Text.ElideRight
            }
            Rectangle {
                radius: 10
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                implicitWidth: scoreText.implicitWidth + 16
                implicitHeight: scoreText.implicitHeight + 6
                Text {
                    id: scoreText
                    anchors.centerIn: parent
                    text: card.entry.score
                    color: Theme.primary
                    font.bold: true
                }
            }
        }
    }
}
