// The moderation panel's body for an administrator: the two live counts side by side, the "Poems"
// and "Cleans" tabs, and their pages; a tap on a tab shows its page, a swipe marks its tab.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.AdminPanel
import Norvind.Theme
import Norvind.Ui

ColumnLayout {
    spacing: 12
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12
        StatCard {
            objectName: "pendingPoemsCard"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            icon: "openBook"
            label: "Pending Poems"
            accent: Theme.teal
            kind: ModerationKind.Poems
        }
        StatCard {
            objectName: "pendingCleansCard"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            icon: "cleaningBrush"
            label: "Pending Cleans"
            accent: Theme.blue
            kind: ModerationKind.Cleans
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: 48
        radius: 14
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.05)
        Row {
            anchors.fill: parent
            anchors.margins: 4
            Repeater {
                model: [{ label: "Poems", icon: "openBook" }, { label: "Cleans", icon: "cleaningBrush" }]
                Rectangle {
                    id: tab
                    required property var modelData
                    required property int index
                    readonly property bool selected: pages.currentIndex === index
                    objectName: "tab" + modelData.label
                    width: parent.width / 2
                    height: parent.height
                    radius: 10
                    color: selected ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.18) : "transparent"
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        SvgIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            path: tab.modelData.icon
                            color: tab.selected ? Theme.primary : Theme.unselectedIcon
                            size: 20
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.modelData.label
                            color: tab.selected ? Theme.primary : Theme.unselectedItem
                            font.pixelSize: 15
                            font.weight: tab.selected ? Font.DemiBold : Font.Normal
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pages.currentIndex = tab.index
                    }
                }
            }
        }
    }
    SwipeView {
        id: pages
        objectName: "moderationPages"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        PoemSubmissionsScreen {}
        CleanScreen {}
    }
}
