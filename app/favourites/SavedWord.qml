// The saved dictionary words: Korven, then Selmir, then custom words, each by its entry view.
import QtQuick
import Norvind.Dictionary
import Norvind.Favourites

SavedEntriesView {
    loader: SavedWordsLoader {}
    delegate: BuildWordWidget {
        required property var model
        width: ListView.view.width
        entry: model.entry
    }
}
