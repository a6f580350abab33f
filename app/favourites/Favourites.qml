// The favourites tab: the signed-in user's saved words, proverbs and expressions in three tabs under
// the "favorites" title, changed by the tab bar or by swiping; at most 800 wide.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Norvind.Favourites
import Norvind.Theme
import Norvind.Ui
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
                // The style's own mark under the selected tab, in the primary colour.
                Material.accent: Theme.primary
                Repeater {
                    model: ["Дешнаш", "Кицанаш", "Аларш"]
                    ThemedTabButton {
                        id: tab
                        required property string modelData
                        required property int index
                        objectName: "favouritesTab" + index
                        readonly property bool selected: TabBar.tabBar !== null && TabBar.tabBar.currentIndex === TabBar.index
                        readonly property color tint: selected ? Theme.primary : Theme.unselectedItem
                        contentItem: Text {
                            text: tab.modelData
                            color: tab.tint
                            horizontalAlignment: Text.AlignHCenter
                            font.family: "MontSerrat"
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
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
                // Only the tab shown, and its neighbours while a swipe moves them, are drawn.
                readonly property bool swiping: (contentItem as ListView)?.moving ?? false
                SavedWord { objectName: "savedWords"; visible: SwipeView.isCurrentItem || pages.swiping }
                SavedProverbs { objectName: "savedProverbs"; visible: SwipeView.isCurrentItem || pages.swiping }
                SavedPhrase { objectName: "savedPhrases"; visible: SwipeView.isCurrentItem || pages.swiping }
            }
        }
    }
}
