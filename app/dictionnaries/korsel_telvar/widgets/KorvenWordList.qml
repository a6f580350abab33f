// The Korven tab: the search result or the Korven dictionary's paged list.
import QtQuick
import Norvind.Dictionary

DictionaryTabList {
    listBridge: DictionaryBlocs.korvenWords
    searchBridge: DictionaryBlocs.search
    wordComponent: BuildKorvenWordWidget { badge: false; searchText: "" }
}
