// What the word views show of one word: its fields, its saved flag (following the word's change
// notifications, so every view of the same word agrees), the details text with the search text
// highlighted, and the save and removal of the favourite. Also the list model of word entries.
#pragma once

#include "dictionnaries/korsel_telvar/model/abstract_word.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace norvind::app {

class WordEntry : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind CONSTANT) // "korven", "selmir" or "custom"
    Q_PROPERTY(qint64 wordId READ wordId CONSTANT)
    Q_PROPERTY(QString word READ word CONSTANT)
    Q_PROPERTY(QString headword READ headword CONSTANT) // the word as rich text, its markup interpreted
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY isSavedChanged)
    Q_PROPERTY(int favouriteType READ favouriteType CONSTANT)
public:
    explicit WordEntry(WordPtr word, QObject *parent = nullptr);

    const WordPtr &wordPtr() const { return word_; }
    QString kind() const;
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

    // The favourite callables; each answers whether the call succeeded. Replaceable for tests.
    using Callable = std::function<QCoro::Task<bool>(QString email, int type, QString id)>;
    static void setCallables(Callable save, Callable unsave);

Q_SIGNALS:
    void isSavedChanged();

private:
    static QCoro::Task<> callAndUndoOnFailure(
        Callable call, QString email, int type, QString id, bool saved, std::weak_ptr<Word> word);
    WordPtr word_;
    toolkit::Subscription sub_;
};

// Word entries for a list view; a list that continues the one shown adds rows, so the view keeps its
// scroll position.
class WordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { EntryRole = Qt::UserRole + 1, KindRole };
    using QAbstractListModel::QAbstractListModel;

    void setWords(const QList<WordPtr> &words);
    int count() const { return int(words_.size()); }
    Q_INVOKABLE QObject *entryAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    WordEntry *entry(int row) const;
    QList<WordPtr> words_;
    mutable std::vector<QPointer<WordEntry>> entries_;
};

} // namespace norvind::app
