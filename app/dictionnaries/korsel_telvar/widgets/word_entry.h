// What the word views show of one word: its fields, its saved flag (following the word's change
// notifications, so every view of the same word agrees), the details text with the search text
// highlighted, and the save and removal of the favourite. Also the list model of word entries.
#pragma once

#include "dictionnaries/widgets/record_list_model.h"
#include "records/dictionary/abstract_word.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class WordEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Entries come from the word lists and the search.")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString word READ word CONSTANT)
    Q_PROPERTY(QString headword READ headword CONSTANT) // the word as rich text, its markup interpreted
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY isSavedChanged)
public:
    // The dictionary the word comes from.
    enum class Kind { Korven, Selmir, Custom };
    Q_ENUM(Kind)

    explicit WordEntry(WordPtr word, QObject *parent = nullptr);

    const WordPtr &wordPtr() const { return word_; }
    Kind kind() const;
    qint64 wordId() const { return word_->id; }
    QString word() const { return word_->word; }
    QString headword() const;
    bool isSaved() const { return word_->isSaved; }
    // The favourite category of the word's kind: Korven 1, Selmir 2, custom 6.
    int favouriteType() const;

    // The expanded details as rich text: without a search text (empty) as the kind shows them plainly (a
    // Korven translation as its own HTML); with one, with the search text highlighted.
    Q_INVOKABLE QString details(const QString &searchText) const;
    Q_INVOKABLE QString plainDetails() const { return details(QString()); }

    // Adds the word to the favourites; false (and no change) without a signed-in user with an e-mail
    // address.
    Q_INVOKABLE bool save();
    // Removes it, once the removal is confirmed; false (and no change) without such a user.
    Q_INVOKABLE bool remove();

Q_SIGNALS:
    void isSavedChanged();

private:
    WordPtr word_;
    toolkit::Subscription sub_;
};

// Word entries for a list view; a list that continues the one shown adds rows, so the view keeps its
// scroll position.
class WordListModel : public norvind::app::RecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A word list holds its model.")
public:
    enum Role { KindRole = FirstExtraRole };
    using RecordListModel::RecordListModel;

    void setWords(const QList<WordPtr> &words) { setRecordList(words); }

protected:
    QObject *makeEntry(const std::shared_ptr<void> &record) override;
    QVariant extraData(QObject *entry, int role) const override;
    QHash<int, QByteArray> extraRoleNames() const override;
};

} // namespace norvind::app
