// The look-up sheet of one word: it searches the word in every dictionary with the shared search
// as soon as it is made, and shows the result in four tabs with their counts (exact matches,
// matches in the translations, verses, similar words). Opens at 70 % of the height and does not
// expand. Opened through WordLookUp, which also returns the search to its initial state on close.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Norvind.Dictionary
import Norvind.TextTranslator
import Norvind.Theme
import Norvind.Ui

BottomSheet {
    id: sheet
    objectName: "bottomSheetWord"
    // As given: the title shows it as it stands; the search gets its normalised form.
    property string word
    readonly property SearchWordBlocBridge search: DictionaryBlocs.search
    readonly property int status: search ? search.status : SearchWordBlocBridge.Initial

    initialFraction: 0.7
    minFraction: 0.7
    maxFraction: 0.7
    cornerRadius: 15

    // An empty word searches nothing: it would only ask for an empty translation.
    Component.onCompleted: {
        const query = ClickableText.searchQuery(word)
        if (query.length > 0)
            search.search(query)
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: sheet.status === SearchWordBlocBridge.Loading
        running: visible
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: sheet.status === SearchWordBlocBridge.Success

        Text {
            objectName: "lookedUpWord"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            text: sheet.word
            color: Theme.text
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
        }

        TabBar {
            id: tabs
            objectName: "lookUpTabs"
            Layout.fillWidth: true
            background: Rectangle { color: "transparent" }
            // The style's own mark under the selected tab, in the secondary colour.
            Material.accent: Theme.secondary
            Repeater {
                model: [
                    { label: "Exact Matches", count: sheet.search ? sheet.search.words.count : 0 },
                    { label: "Translation Matches", count: sheet.search ? sheet.search.translationWords.count : 0 },
                    { label: "Verses", count: sheet.search ? sheet.search.verses.count : 0 },
                    { label: "Similar", count: sheet.search ? sheet.search.similarWords.count : 0 }
                ]
                ThemedTabButton {
                    id: tab
                    required property var modelData
                    required property int index
                    objectName: "lookUpTab" + index
                    contentItem: TabBarText {
                        text: tab.modelData.label
                        count: String(tab.modelData.count)
                    }
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            WordTab { objectName: "exactMatchesPage"; searchText: sheet.word; model: sheet.search ? sheet.search.words : null }
            WordTab { objectName: "translationMatchesPage"; searchText: sheet.word; model: sheet.search ? sheet.search.translationWords : null }
            Item {
                objectName: "versesPage"
                NothingFoundWidget {
                    width: parent.width
                    visible: verseList.count === 0
                }
                ListView {
                    id: verseList
                    anchors.fill: parent
                    clip: true
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    model: sheet.search ? sheet.search.verses : null
                    delegate: BuildVerseWidget {
                        required property string verseText
                        required property string verseReference
                        width: ListView.view.width
                        text: verseText
                        reference: verseReference
                        searchText: sheet.word
                    }
                }
            }
            WordTab { objectName: "similarPage"; searchText: sheet.word; model: sheet.search ? sheet.search.similarWords : null; centred: true }
        }
    }

    // One tab of words: the nothing-found view, or the word entries with the sheet's word
    // highlighted.
    component WordTab: Item {
        id: page
        property WordListModel model
        property bool centred: false
        property string searchText
        NothingFoundWidget {
            width: parent.width
            anchors.verticalCenter: page.centred ? parent.verticalCenter : undefined
            y: 16
            visible: !page.model || page.model.count === 0
        }
        ListView {
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.DragAndOvershootBounds
            model: page.model
            delegate: BuildWordWidget {
                required entry
                width: ListView.view.width
                searchText: page.searchText
            }
        }
    }
}
