// The dictionary search: one search text queries the Korven dictionary, the Selmir dictionary and
// the custom words, ranks and de-duplicates the hits, adds Quran verses when a headword equals the
// text, and publishes one combined result. Non-Cyrillic texts are machine-translated into Russian
// and searched in the translations.
#pragma once

#include "dictionnaries/korsel_telvar/search_bloc/search_event.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_state.h"

#include <plugins/translator.h>
#include <toolkit/bloc.h>

#include <QUrl>
#include <memory>

namespace norvind::app {

class SearchWordBloc : public toolkit::Bloc<SearchWordEvent, SearchWordState> {
public:
    // The environment variable, then the ".env" key, that override the translation host (scheme,
    // host and optional port, such as "http://127.0.0.1:8080").
    static constexpr const char *kTranslationHostVariable = "NORVIND_TRANSLATION_HOST";
    static constexpr const char *kTranslationHostEnvKey = "TRANSLATION_HOST";

    // With the translation client of the configured host.
    SearchWordBloc();
    explicit SearchWordBloc(std::shared_ptr<plugins::Translator> translator);

    // The configured host: the environment variable, else the ".env" key, else the public host.
    static QUrl translationHost();

    // What one search finds; the lists keep what was found before a failure.
    struct Found {
        QList<WordPtr> words, translationWords, similarWords;
        QList<Verse> verses;
    };
    // The search of one text, without emitting anything.
    static QCoro::Task<Found> search(QString query, std::shared_ptr<plugins::Translator> translator);

    // Ranking rules, shared with the tests.
    // Stable: an entry whose lower-cased pure form equals the lower-cased query first, then by
    // ascending edit distance to it.
    static void sortByLevenshteinDistance(QList<WordPtr> &words, const QString &query);
    // Removes from `list` every word whose id and text equal those of a word of `other`.
    static void removeDuplicates(QList<WordPtr> &list, const QList<WordPtr> &other);
    static bool isWordInList(const QList<WordPtr> &words, const QString &query);
    // At least one character of the Cyrillic script (the palochka counts).
    static bool isCyrillic(const QString &text);
    static bool hasDigraph(const QString &text);
    // "йа" to "я", then "йу" to "ю", then "йе" to "е".
    static QString rewriteDigraphs(const QString &text);

private:
    QCoro::Task<> onSearchWord(SearchWord event);
    void onCancelSearch();

    std::shared_ptr<plugins::Translator> translator_;
    // Counts search and cancel events: a search's result is shown only when it is still the latest.
    quint64 generation_ = 0;
};

} // namespace norvind::app
