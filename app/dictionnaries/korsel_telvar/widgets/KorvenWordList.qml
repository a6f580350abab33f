// The Korven tab: the search result or the Korven dictionary's paged list.
import QtQuick
import Norvind 1.0

DictionaryTabList {
    listBridge: Providers.get("KorvenWordBloc")
    searchBridge: Providers.get("SearchWordBloc")
    wordComponent: BuildKorvenWordWidget { badge: false; searchText: "" }
}
