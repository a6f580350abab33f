// The expandable card shared by the word views: collapsed, the badge and the headword; expanded,
// the details and the word's save button. Every card starts collapsed.
import QtQuick
import QtQuick.Layouts
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Ui

Item {
    id: card
    property WordEntry entry
    property string searchText: ""
    property bool showBadge: true
    property string badgeText: ""
    property bool customBadge: false  // the custom words' "B" look
    property bool expanded: false

    readonly property color bodyColor: Theme.text

    implicitHeight: frame.implicitHeight + 10
    implicitWidth: 300

    Rectangle {
        id: frame
        x: 5
        y: 5
        width: card.width - 10
        implicitHeight: content.implicitHeight + 24
        radius: 12
        color: Qt.rgba(card.bodyColor.r, card.bodyColor.g, card.bodyColor.b, 0.05)
        border.width: 1
        border.color: Qt.rgba(card.bodyColor.r, card.bodyColor.g, card.bodyColor.b, 0.06)

        MouseArea {
            anchors.fill: parent
            onClicked: card.expanded = !card.expanded
        }

        ColumnLayout {
            id: content
            x: 16
            y: 12
            width: frame.width - 32
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Rectangle {
                        visible: card.showBadge
                        implicitWidth: badgeLabel.implicitWidth + 10
                        implicitHeight: badgeLabel.implicitHeight + 4
                        radius: card.customBadge ? 4 : 2
                        color: card.customBadge
                               ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.15)
                               : Theme.secondary
                        Text {
                            id: badgeLabel
                            anchors.centerIn: parent
                            text: card.badgeText
                            color: card.customBadge ? Theme.primary : Theme.onAccent
                            font.pixelSize: card.customBadge ? 8 : 6
                            font.bold: card.customBadge
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.entry ? card.entry.headword : ""
                        textFormat: Text.StyledText
                        color: card.bodyColor
                        font.pixelSize: 16
                        font.weight: 500
                        font.letterSpacing: 0.5
                        wrapMode: Text.Wrap
                    }
                }
                SvgIcon {
                    path: "arrowDown"
                    color: Theme.primary
                    rotation: card.expanded ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: 150 } }
                }
            }

            RowLayout {
                visible: card.expanded
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    // Built only when shown: a long list keeps its cards collapsed.
                    text: card.expanded && card.entry ? card.entry.details(card.searchText) : ""
                    textFormat: Text.RichText
                    color: card.bodyColor
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    clip: true
                }
                WordSaveButton {
                    Layout.alignment: Qt.AlignTop
                    entry: card.entry
                }
            }
        }
    }
}
