// The Selmir tab: the search result or the Selmir dictionary's paged list.
import QtQuick
import Norvind 1.0

DictionaryTabList {
    listBridge: Providers.get("SelmirWordBloc")
    searchBridge: Providers.get("SearchWordBloc")
    wordComponent: BuildSelmirWordWidget { badge: false; searchText: "" }
}
