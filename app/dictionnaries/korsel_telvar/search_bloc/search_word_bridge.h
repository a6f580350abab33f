// The dictionary search as the views see it: the state's kind, the query, one list of result rows
// grouped in sections (exact matches, translations, verses, similar words), and each of those lists
// on its own with its count (the look-up sheet's tabs).
#pragma once

#include "dictionnaries/korsel_telvar/search_bloc/search_bloc.h"
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace norvind::app {

// The rows of a search success, section after section; empty sections have no rows.
class SearchResultModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search holds its result.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { SectionRole = Qt::UserRole + 1, EntryRole, VerseTextRole, VerseReferenceRole };
    using QAbstractListModel::QAbstractListModel;

    void setResult(const SearchWordSuccess *result);
    int count() const { return int(rows_.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        QString section; // "words", "translationWords", "verses" or "similarWords"
        QPointer<WordEntry> entry;
        QString verseText;
        std::optional<QString> verseReference;
    };
    std::vector<Row> rows_;
};

// The verses of a search success.
class VerseListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search holds its result.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TextRole = Qt::UserRole + 1, ReferenceRole };
    using QAbstractListModel::QAbstractListModel;

    void setVerses(const QList<Verse> &verses);
    int count() const { return int(verses_.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Verse> verses_;
};

class SearchWordBlocBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DictionaryBlocs holds the search.")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString query READ query NOTIFY stateChanged)
    // Exact, translation or similar words found (verses alone show as nothing found).
    Q_PROPERTY(bool hasWords READ hasWords NOTIFY stateChanged)
    Q_PROPERTY(norvind::app::SearchResultModel *result READ result CONSTANT)
    // The lists of the result one by one, empty outside a success.
    Q_PROPERTY(norvind::app::WordListModel *words READ words CONSTANT)
    Q_PROPERTY(norvind::app::WordListModel *translationWords READ translationWords CONSTANT)
    Q_PROPERTY(norvind::app::VerseListModel *verses READ verses CONSTANT)
    Q_PROPERTY(norvind::app::WordListModel *similarWords READ similarWords CONSTANT)
public:
    enum class Status { Initial, Loading, Success };
    Q_ENUM(Status)

    explicit SearchWordBlocBridge(std::unique_ptr<SearchWordBloc> bloc, QObject *parent = nullptr);

    SearchWordBloc *bloc() const { return bloc_.get(); }
    Status status() const;
    QString query() const;
    bool hasWords() const;
    SearchResultModel *result() { return &result_; }
    WordListModel *words() { return &words_; }
    WordListModel *translationWords() { return &translationWords_; }
    VerseListModel *verses() { return &verses_; }
    WordListModel *similarWords() { return &similarWords_; }

    Q_INVOKABLE void search(const QString &query) { bloc_->add(SearchWord { query }); }
    Q_INVOKABLE void cancel() { bloc_->add(CancelSearch {}); }

Q_SIGNALS:
    // After every state emitted.
    void stateChanged();

private:
    void onState(const SearchWordState &state);
    std::unique_ptr<SearchWordBloc> bloc_;
    SearchResultModel result_;
    WordListModel words_, translationWords_, similarWords_;
    VerseListModel verses_;
    toolkit::Subscription sub_;
};

} // namespace norvind::app
