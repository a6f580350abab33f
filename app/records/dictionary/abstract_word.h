// What the Korven, Selmir and custom words share: the row id, the headword, the saved flag and its
// listeners, and the headword without markup. Words compare by identity and are held by shared_ptr.
#pragma once

#include "models/change_notifier.h"

#include <QRegularExpression>
#include <QString>
#include <memory>

namespace norvind::app {

class Word : public SavableRecord {
public:
    qint64 id;
    QString word;

    // The headword without markup, as the search compares it.
    virtual QString getPureWord() const = 0;

protected:
    Word(qint64 id, QString word, bool isSaved)
        : SavableRecord(isSaved)
        , id(id)
        , word(std::move(word))
    { }

    // Tags and carets.
    static const QRegularExpression &markupPattern();
    // Tags, carets, the digits 1 to 9, parenthesised notes and white space.
    static const QRegularExpression &markupNotesAndSpacePattern();
};

using WordPtr = std::shared_ptr<Word>;

} // namespace norvind::app
