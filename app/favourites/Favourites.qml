// The favourites tab: the signed-in user's saved words, proverbs and expressions in three tabs under
// the "favorites" title, changed by the tab bar or by swiping; at most 800 wide.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Favourites
import Norvind.Theme
import Norvind.Utils

Item {
    id: page

    ResponsiveCenter {
        anchors.fill: parent
        maxWidth: 800

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Text {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Loc.texts.favorites
                color: Theme.text
                font.pixelSize: 20
                font.bold: true
            }

            TabBar {
                id: tabs
                objectName: "favouritesTabs"
                Layout.fillWidth: true
                currentIndex: pages.currentIndex
                background: Rectangle { color: "transparent" }
                Repeater {
                    model: ["Дешнаш", "Кицанаш", "Аларш"]
                    TabButton {
                        id: tab
                        required property string modelData
                        required property int index
                        objectName: "favouritesTab" + index
                        readonly property color tint: checked ? Theme.primary : Theme.unselectedItem
                        contentItem: Text {
                            text: tab.modelData
                            color: tab.tint
                            horizontalAlignment: Text.AlignHCenter
                            font.family: "MontSerrat"
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        background: Rectangle {
                            color: "transparent"
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 2
                                color: Theme.primary
                                visible: tab.checked
                            }
                        }
                    }
                }
            }

            SwipeView {
                id: pages
                objectName: "favouritesPages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: tabs.currentIndex
                clip: true
                SavedWord { objectName: "savedWords" }
                SavedProverbs { objectName: "savedProverbs" }
                SavedPhrase { objectName: "savedPhrases" }
            }
        }
    }
}
