// The saved expressions, each by its card, whose tap opens the details sheet.
import QtQuick
import Norvind.Dictionary
import Norvind.Favourites

SavedEntriesView {
    loader: SavedPhrasesLoader {}
    delegate: ExpressionWidget {
        required property ExpressionEntry entry
        width: ListView.view.width
        expression: entry
    }
}
