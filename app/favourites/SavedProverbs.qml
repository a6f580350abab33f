// The saved proverbs, each by its card.
import QtQuick
import Norvind.Dictionary
import Norvind.Favourites

SavedEntriesView {
    loader: SavedProverbsLoader {}
    delegate: ProverbWidget {
        required property ProverbEntry entry
        width: ListView.view.width
        proverb: entry
    }
}
