// The rules of the text translator and of the word look-up sheet: a text as lines of tappable
// pieces, a tapped piece cleaned of punctuation, and the search text a looked-up word is sent as.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class ClickableText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The text cut at every "\n", empty lines kept (they show as empty rows).
    Q_INVOKABLE static QStringList lines(const QString &text);
    // A line cut at every run of white space; empty pieces (before a leading blank, of an empty
    // line) are left out, as they could not be tapped.
    Q_INVOKABLE static QStringList pieces(const QString &line);
    // A tapped piece without ".", ",", "/" and ";"; empty when nothing else is left.
    Q_INVOKABLE static QString cleanPiece(const QString &piece);
    // What the look-up sheet searches for a word: the dictionary page's rule (the palochka only in a
    // word with a Cyrillic letter, so a Latin word still reaches the translation; spaces removed).
    Q_INVOKABLE static QString searchQuery(const QString &word);
};

} // namespace norvind::app
