// A text that a user wrote or chose (titles, authors, names, posts, comments, cleaning pairs, links,
// addresses): shown exactly as written. Markup in it is never rendered, so it cannot change how the
// view looks nor make every reader's program fetch an address; only the dictionary's own texts are
// rendered as markup, and they do not use this element.
import QtQuick

Text {
    textFormat: Text.PlainText
}
