// The moderation panel: a header with the way back, the live counts of waiting poems and cleaning
// pairs, and their two tabs. For a user who does not moderate it shows only the way back; its lists
// and counts read nothing for such a user.
import QtQuick
import QtQuick.Layouts
import Norvind.AdminPanel
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: panel
    property string routeTransition

    ModerationAccess { id: access }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            // Alone (no moderation content) the header would sit in the middle of the page.
            Layout.alignment: Qt.AlignTop
            Layout.margins: 12
            spacing: 8
            IconButton {
                objectName: "backButton"
                contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
                onClicked: Globals.navKey.maybePop()
            }
            Column {
                Layout.fillWidth: true
                visible: access.allowed
                Text {
                    text: "Admin Panel"
                    color: Theme.text
                    font.pixelSize: 22
                    font.bold: true
                }
                Text {
                    text: "Manage submissions & reviews"
                    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                    font.pixelSize: 13
                }
            }
        }

        ModerationContent {
            objectName: "moderationContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: access.allowed
        }
    }
}
