#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"

#include <QQmlEngine>

namespace norvind::app {

void SearchResultModel::setResult(const SearchWordSuccess *result)
{
    beginResetModel();
    for (Row &r : rows_)
        if (r.entry)
            r.entry->deleteLater();
    rows_.clear();
    if (result) {
        auto addWords = [this](const QString &section, const QList<WordPtr> &words) {
            for (const WordPtr &w : words) {
                auto *entry = new WordEntry(w, this);
                QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
                rows_.push_back(Row { section, entry, {}, {} });
            }
        };
        addWords(QStringLiteral("words"), result->words);
        addWords(QStringLiteral("translationWords"), result->translationWords);
        for (const Verse &v : result->verses)
            rows_.push_back(Row { QStringLiteral("verses"), nullptr, v.text, v.reference });
        addWords(QStringLiteral("similarWords"), result->similarWords);
    }
    endResetModel();
    Q_EMIT countChanged();
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= int(rows_.size()))
        return {};
    const Row &r = rows_[size_t(index.row())];
    switch (role) {
    case SectionRole:
        return r.section;
    case EntryRole:
        return QVariant::fromValue<QObject *>(r.entry.data());
    case VerseTextRole:
        return r.verseText;
    case VerseReferenceRole:
        return r.verseReference.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultModel::roleNames() const
{
    return { { SectionRole, "section" }, { EntryRole, "entry" }, { VerseTextRole, "verseText" },
        { VerseReferenceRole, "verseReference" } };
}

void VerseListModel::setVerses(const QList<Verse> &verses)
{
    if (verses == verses_)
        return;
    beginResetModel();
    verses_ = verses;
    endResetModel();
    Q_EMIT countChanged();
}

int VerseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(verses_.size());
}

QVariant VerseListModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= verses_.size())
        return {};
    const Verse &v = verses_[index.row()];
    if (role == TextRole)
        return v.text;
    if (role == ReferenceRole)
        return v.reference.value_or(QString());
    return {};
}

QHash<int, QByteArray> VerseListModel::roleNames() const
{
    return { { TextRole, "verseText" }, { ReferenceRole, "verseReference" } };
}

SearchWordBlocBridge::SearchWordBlocBridge(std::unique_ptr<SearchWordBloc> bloc, QObject *parent)
    : QObject(parent)
    , bloc_(std::move(bloc))
{
    sub_ = bloc_->listen([this](const SearchWordState &s) { onState(s); });
    onState(bloc_->state());
}

SearchWordBlocBridge::Status SearchWordBlocBridge::status() const
{
    const SearchWordState &s = bloc_->state();
    if (std::holds_alternative<SearchWordLoading>(s))
        return Status::Loading;
    if (std::holds_alternative<SearchWordSuccess>(s))
        return Status::Success;
    return Status::Initial;
}

QString SearchWordBlocBridge::query() const
{
    const auto *s = std::get_if<SearchWordSuccess>(&bloc_->state());
    return s ? s->query : QString();
}

bool SearchWordBlocBridge::hasWords() const
{
    const auto *s = std::get_if<SearchWordSuccess>(&bloc_->state());
    return s && !(s->words.isEmpty() && s->translationWords.isEmpty() && s->similarWords.isEmpty());
}

void SearchWordBlocBridge::onState(const SearchWordState &state)
{
    const auto *success = std::get_if<SearchWordSuccess>(&state);
    result_.setResult(success);
    words_.setWords(success ? success->words : QList<WordPtr>());
    translationWords_.setWords(success ? success->translationWords : QList<WordPtr>());
    verses_.setVerses(success ? success->verses : QList<Verse>());
    similarWords_.setWords(success ? success->similarWords : QList<WordPtr>());
    Q_EMIT stateChanged();
}

} // namespace norvind::app
