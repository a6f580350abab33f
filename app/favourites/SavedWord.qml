// The saved dictionary words: Korven, then Selmir, then custom words, each by its entry view.
import QtQuick
import Norvind.Dictionary
import Norvind.Favourites

SavedEntriesView {
    loader: SavedWordsLoader {}
    delegate: BuildWordWidget {
        required entry
        width: ListView.view.width
    }
}
