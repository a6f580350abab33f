// The Selmir tab: the search result or the Selmir dictionary's paged list.
import QtQuick
import Norvind.Dictionary

DictionaryTabList {
    listBridge: DictionaryBlocs.selmirWords
    searchBridge: DictionaryBlocs.search
    wordComponent: BuildSelmirWordWidget { badge: false; searchText: "" }
}
