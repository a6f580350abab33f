// The content of one dictionary tab: the shared search's result while a search is active, else the
// tab's own paged list. Both scroll in this tab; reaching the far end asks for the next page.
import QtQuick
import QtQuick.Controls
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: tab
    property WordListBridge listBridge        // the tab's word list holder
    property SearchWordBlocBridge searchBridge  // the shared search
    property Component wordComponent  // one paged-list row, given `entry`
    readonly property int searchStatus: searchBridge ? searchBridge.status : SearchWordBlocBridge.Initial
    readonly property int listStatus: listBridge ? listBridge.status : PagedListBridge.Initial
    readonly property Flickable activeList: resultList.visible ? resultList : pagedList.visible ? pagedList : null

    // The list is at its far end, not at its top.
    signal scrolledToEnd()

    function checkEnd(list) {
        if (list.visible && list.atYEnd && list.contentY - list.originY > 0)
            tab.scrolledToEnd()
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: tab.searchStatus === SearchWordBlocBridge.Loading
        running: visible
    }

    NothingFoundWidget {
        anchors.centerIn: parent
        width: parent.width
        visible: (tab.searchStatus === SearchWordBlocBridge.Success && !tab.searchBridge.hasWords)
                 || (tab.searchStatus === SearchWordBlocBridge.Initial && pagedList.model && pagedList.model.count === 0
                     && (tab.listStatus === PagedListBridge.Success || tab.listStatus === PagedListBridge.ByLetterSuccess))
    }

    // The search result: sections with pinned headers.
    ListView {
        id: resultList
        anchors.fill: parent
        visible: tab.searchStatus === SearchWordBlocBridge.Success && tab.searchBridge.hasWords
        model: tab.searchBridge ? tab.searchBridge.result : null
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true
        onContentYChanged: tab.checkEnd(resultList)
        section.property: "section"
        section.criteria: ViewSection.FullString
        section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
        // The views' delegates reach this file's ids: Qt 6.4's list views and loaders cannot make
        // the bound components that would let qmllint check that (pragma ComponentBehavior: Bound).
        // qmllint disable unqualified
        section.delegate: Section {
            required property string section
            width: ListView.view ? ListView.view.width : 0
            color: section === "verses" ? Theme.verses : Theme.primary
            title: {
                const q = tab.searchBridge ? tab.searchBridge.query : ""
                switch (section) {
                case "words": return Loc.texts.words_that_contains.replace("{query}", q)
                case "translationWords": return Loc.texts.words_in_translations.replace("{query}", q)
                case "verses": return Loc.texts.verses_that_contains.replace("{query}", q)
                default: return Loc.texts.maybe_you_meant
                }
            }
            trailing: section === "verses" ? quranChip : null
        }
        delegate: Loader {
            id: row
            required property string section
            required property WordEntry entry
            required property string verseText
            required property string verseReference
            width: ListView.view.width
            sourceComponent: section === "verses" ? verseView : wordView
            Component {
                id: wordView
                BuildWordWidget { entry: row.entry; searchText: tab.searchBridge.query }
            }
            Component {
                id: verseView
                BuildVerseWidget { text: row.verseText; reference: row.verseReference; searchText: tab.searchBridge.query }
            }
        }
        Connections {
            target: tab.searchBridge
            // Each new result is shown from its top.
            function onStateChanged() {
                if (tab.searchBridge.status === SearchWordBlocBridge.Success)
                    resultList.positionViewAtBeginning()
            }
        }
    }

    Component {
        id: quranChip
        Rectangle {
            implicitWidth: chipLabel.implicitWidth + 16
            implicitHeight: chipLabel.implicitHeight + 8
            radius: 6
            color: Qt.alpha(Theme.onAccent, 0.25)
            Text {
                id: chipLabel
                anchors.centerIn: parent
                text: "Quran"
                color: Theme.onAccent
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }

    // The tab's own list, while no search is active.
    ListShimmer {
        anchors.fill: parent
        rows: 12
        visible: tab.searchStatus === SearchWordBlocBridge.Initial && tab.listStatus === PagedListBridge.Initial
    }

    ListView {
        id: pagedList
        anchors.fill: parent
        visible: tab.searchStatus === SearchWordBlocBridge.Initial && model && model.count > 0
                 && (tab.listStatus === PagedListBridge.Success || tab.listStatus === PagedListBridge.ByLetterSuccess)
        model: tab.listBridge ? tab.listBridge.words : null
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true
        onContentYChanged: tab.checkEnd(pagedList)
        delegate: Loader {
            required property WordEntry entry
            width: ListView.view.width
            sourceComponent: tab.wordComponent
            onLoaded: item.entry = Qt.binding(() => entry)
        }
        footer: Item {
            width: pagedList.width
            height: tab.listBridge && !tab.listBridge.hasReachedMax ? dots.height + 16 : 0
            visible: height > 0
            LoadingDots { id: dots; anchors.centerIn: parent }
        }
        // qmllint enable unqualified
        Connections {
            target: tab.listBridge
            // A letter list of one page is shown from its top; a longer one keeps its position.
            function onStateChanged() {
                if (tab.listBridge.status === PagedListBridge.ByLetterSuccess && tab.listBridge.words.count <= 100)
                    pagedList.positionViewAtBeginning()
            }
        }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 16
        visible: tab.searchStatus === SearchWordBlocBridge.Initial && tab.listStatus === PagedListBridge.Failure
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Loc.texts.failedToLoad
            color: Theme.text
            wrapMode: Text.Wrap
        }
        TextButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Loc.texts.scanTryAgain
            onClicked: tab.listBridge.retry()
        }
    }
}
