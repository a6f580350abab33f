// The social links card: rows of three equal cells (the last row filled up with empty cells), at
// most two rows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Norvind.Settings

FlexibleContainer {
    id: card
    objectName: "socialMediaCard"
    readonly property GeneralOptions model: GeneralOptions {}
    readonly property var entries: model.socialMedia()

    GridLayout {
        anchors.fill: parent
        columns: 3
        columnSpacing: 0
        rowSpacing: 16
        Repeater {
            model: card.entries.length > 3 ? 6 : 3
            delegate: Item {
                id: cell
                required property int index
                readonly property var entry: cell.index < card.entries.length ? card.entries[cell.index] : null
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                implicitHeight: button.implicitHeight
                // An empty cell where the row has no entry.
                SocialMediaButton {
                    id: button
                    visible: cell.entry !== null
                    anchors.left: parent.left
                    anchors.right: parent.right
                    objectName: cell.entry ? "social" + cell.entry.name : ""
                    icon: cell.entry ? cell.entry.icon : ""
                    name: cell.entry ? cell.entry.name : ""
                    onTapped: card.model.openSocial(name)
                }
            }
        }
    }
}
