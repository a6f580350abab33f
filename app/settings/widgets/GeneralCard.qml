// The general options card: the entries for the user signed in now (the moderation panel first for
// an administrator), spread evenly over the card's height, a thin divider above all but the first.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Norvind.Settings
import Norvind.Theme

FlexibleContainer {
    id: card
    objectName: "generalCard"
    readonly property GeneralOptions model: GeneralOptions {}
    // Made when the card is built, from the session of that moment.
    readonly property var entries: model.options()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: card.entries
            delegate: ColumnLayout {
                id: entry
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0
                Rectangle {
                    visible: entry.index > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: 0.3
                    color: Qt.alpha(Theme.muted, 0.5)
                }
                Item { Layout.fillHeight: true }
                GeneralOptionCard {
                    objectName: "generalOption" + entry.index
                    Layout.fillWidth: true
                    icon: entry.modelData.icon
                    title: entry.modelData.title
                    subtitle: entry.modelData.subtitle
                    onTapped: card.model.activate(entry.modelData.type)
                }
                Item { Layout.fillHeight: true }
            }
        }
    }
}
