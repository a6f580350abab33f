#include "dictionnaries/korsel_telvar/search_bloc/search_bloc.h"

#include "core/env.h"
#include "repositories/supabase_queries.h"

#include <text/edit_distance.h>

#include <QDebug>
#include <QLoggingCategory>
#include <algorithm>
#include <vector>

namespace norvind::app {

namespace {

Q_LOGGING_CATEGORY(lcDictionary, "norvind.app.dictionary")

template <typename List> void appendWords(QList<WordPtr> &out, const List &words)
{
    for (const auto &w : words)
        out.push_back(w);
}

// Each group concatenates Korven, Selmir and custom, reading them in that order (a failed call
// raises its error when read).
QList<WordPtr> wordsOf(const DictionarySearch &found)
{
    QList<WordPtr> out;
    appendWords(out, found.korvenWords.get());
    appendWords(out, found.selmirWords.get());
    appendWords(out, found.customWords.get());
    return out;
}

QList<WordPtr> translationsOf(const DictionarySearch &found)
{
    QList<WordPtr> out;
    appendWords(out, found.korvenTranslations.get());
    appendWords(out, found.selmirTranslations.get());
    appendWords(out, found.customTranslations.get());
    return out;
}

QList<WordPtr> similarOf(const DictionarySearch &found)
{
    QList<WordPtr> out;
    appendWords(out, found.korvenSimilar.get());
    appendWords(out, found.selmirSimilar.get());
    appendWords(out, found.customSimilar.get());
    return out;
}

// The calls of one search text, made as one batch: the verses only when a headword equals the text.
SupabaseQueries::SearchCalls searchCalls(const QString &q, bool similar)
{
    SupabaseQueries::SearchCalls calls;
    calls.words = true;
    calls.versesWhen = [q](const QList<WordPtr> &words) { return SearchWordBloc::isWordInList(words, q); };
    calls.translations = true;
    calls.similar = similar;
    return calls;
}

SupabaseQueries::SearchCalls translationCalls()
{
    SupabaseQueries::SearchCalls calls;
    calls.translations = true;
    return calls;
}

} // namespace

SearchWordBloc::SearchWordBloc()
    : SearchWordBloc(std::make_shared<plugins::WebTranslator>(translationHost()))
{ }

SearchWordBloc::SearchWordBloc(std::shared_ptr<plugins::Translator> translator)
    : Bloc(SearchWordInitial {})
    , translator_(std::move(translator))
{
    on<SearchWord>([this](const SearchWord &e) { return onSearchWord(e); });
    on<CancelSearch>([this](const CancelSearch &) -> QCoro::Task<> {
        onCancelSearch();
        co_return;
    });
}

QUrl SearchWordBloc::translationHost()
{
    QString host = qEnvironmentVariable(kTranslationHostVariable);
    if (host.isEmpty() && Env::isLoaded())
        host = Env::get(QString::fromLatin1(kTranslationHostEnvKey)).value_or(QString());
    if (host.isEmpty())
        host = QString::fromLatin1(plugins::WebTranslator::kDefaultHost);
    return QUrl(host);
}

void SearchWordBloc::onCancelSearch()
{
    ++generation_;
    emit(SearchWordInitial {});
}

QCoro::Task<> SearchWordBloc::onSearchWord(SearchWord event)
{
    const quint64 generation = ++generation_;
    const auto alive = lifetime();
    emit(SearchWordLoading {});
    Found found = co_await search(event.query, translator_);
    // A newer search or a cancel came in the meantime: this result is stale.
    if (alive.expired() || generation != generation_)
        co_return;
    emit(SearchWordSuccess { std::move(found.words), std::move(found.translationWords),
        std::move(found.similarWords), std::move(found.verses), event.query });
}

QCoro::Task<SearchWordBloc::Found> SearchWordBloc::search(
    QString q, std::shared_ptr<plugins::Translator> translator)
{
    Found f;
    try {
        // Results are read in the order the calls were made, so a failure keeps what came before it.
        if (isCyrillic(q)) {
            const DictionarySearch found
                = co_await SupabaseQueries::searchDictionary(q, searchCalls(q, true));
            f.words = wordsOf(found);
            sortByLevenshteinDistance(f.words, q);
            if (isWordInList(f.words, q))
                f.verses = found.verses.get();
            f.translationWords = translationsOf(found);
            removeDuplicates(f.translationWords, f.words);
            f.similarWords = similarOf(found);
            removeDuplicates(f.similarWords, f.words);
            removeDuplicates(f.similarWords, f.translationWords);
            if (f.words.isEmpty() && f.translationWords.isEmpty() && hasDigraph(q)) {
                const QString q2 = rewriteDigraphs(q);
                const DictionarySearch again
                    = co_await SupabaseQueries::searchDictionary(q2, searchCalls(q2, false));
                f.words = wordsOf(again);
                sortByLevenshteinDistance(f.words, q2);
                if (isWordInList(f.words, q2))
                    f.verses = again.verses.get();
                QList<WordPtr> translations = translationsOf(again);
                removeDuplicates(translations, f.words);
                f.translationWords = std::move(translations);
                removeDuplicates(f.similarWords, f.words);
                removeDuplicates(f.similarWords, f.translationWords);
            }
        } else {
            const QString translated
                = co_await translator->translate(q, QStringLiteral("auto"), QStringLiteral("ru"));
            const DictionarySearch found
                = co_await SupabaseQueries::searchDictionary(translated, translationCalls());
            f.translationWords = translationsOf(found);
        }
    } catch (const std::exception &e) {
        qCDebug(lcDictionary).noquote()
            << QStringLiteral("SearchWordBloc error: ") + QString::fromUtf8(e.what());
    }
    co_return f;
}

void SearchWordBloc::sortByLevenshteinDistance(QList<WordPtr> &words, const QString &query)
{
    const QString ql = query.toLower();
    // Each key once: equality with the query first, then the distance.
    struct Keyed {
        bool equal;
        int distance;
        WordPtr word;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(words.size());
    for (const WordPtr &w : words) {
        const QString p = w->getPureWord().toLower();
        const bool equal = p == ql;
        keyed.push_back({ equal, equal ? 0 : text::editDistance(p, ql), w });
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.equal != b.equal)
            return a.equal;
        return a.distance < b.distance;
    });
    for (qsizetype i = 0; i < words.size(); ++i)
        words[i] = std::move(keyed[size_t(i)].word);
}

void SearchWordBloc::removeDuplicates(QList<WordPtr> &list, const QList<WordPtr> &other)
{
    list.removeIf([&other](const WordPtr &x) {
        return std::any_of(other.begin(), other.end(),
            [&x](const WordPtr &o) { return o->id == x->id && o->word == x->word; });
    });
}

bool SearchWordBloc::isWordInList(const QList<WordPtr> &words, const QString &query)
{
    const QString ql = query.toLower();
    return std::any_of(
        words.begin(), words.end(), [&ql](const WordPtr &w) { return w->getPureWord().toLower() == ql; });
}

bool SearchWordBloc::isCyrillic(const QString &text)
{
    return std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

bool SearchWordBloc::hasDigraph(const QString &text)
{
    return text.contains(QStringLiteral("йа")) || text.contains(QStringLiteral("йу"))
        || text.contains(QStringLiteral("йе"));
}

QString SearchWordBloc::rewriteDigraphs(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("йа"), QStringLiteral("я"));
    out.replace(QStringLiteral("йу"), QStringLiteral("ю"));
    out.replace(QStringLiteral("йе"), QStringLiteral("е"));
    return out;
}

} // namespace norvind::app
