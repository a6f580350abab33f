// The dictionary search over a scripted database: ranking and verses, duplicate removal, the
// "йа"/"йу"/"йе" rewrite, the translation path, failures, overlapping searches and equal states.
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_bloc.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "support/fake_dictionary_client.h"

#include <support/http_stub.h>

#include <QTest>
#include <QUrlQuery>

using namespace norvind::app;
using norvind::testing::customRow;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::Gate;
using norvind::testing::HttpStub;
using norvind::testing::korvenRow;
using norvind::testing::selmirRow;
using norvind::testing::verseRow;

namespace {

// Records each call as "text:from:to". When answer is unset it throws, and the bloc logs that as
// "SearchWordBloc error: no network".
class FakeTranslator : public norvind::plugins::Translator {
public:
    std::optional<QString> answer; // none: the translation fails
    QStringList asked;
    QCoro::Task<QString> translate(QString text, QString from, QString to) override
    {
        asked << text + QLatin1Char(':') + from + QLatin1Char(':') + to;
        if (!answer)
            throw norvind::plugins::TranslationError("no network");
        co_return *answer;
    }
};

QList<qint64> ids(const QList<WordPtr> &words)
{
    QList<qint64> out;
    for (const WordPtr &w : words)
        out << w->id;
    return out;
}

// Names of the database functions as the fake client logs them.
const QString kKorvenWord = QStringLiteral("search_korven_word");
const QString kSelmirWord = QStringLiteral("search_selmir_word");
const QString kCustomWord = QStringLiteral("search_custom_word");
const QString kKorvenTr = QStringLiteral("search_korven_translations");
const QString kSelmirTr = QStringLiteral("search_selmir_translations");
const QString kCustomTr = QStringLiteral("search_custom_translations");
const QString kKorvenSim = QStringLiteral("search_korven_similar");
const QString kSelmirSim = QStringLiteral("search_selmir_similar");
const QString kCustomSim = QStringLiteral("search_custom_similar");
const QString kQuran = QStringLiteral("search_quran");

// The expected calls of one series in order: three word lookups, the verse lookup only when verses
// is true, three translation lookups, then three similar lookups unless similar is false. For
// example, series(q, true) has ten entries.
QStringList series(const QString &q, bool verses, bool similar = true)
{
    QStringList out { kKorvenWord + '(' + q + ')', kSelmirWord + '(' + q + ')', kCustomWord + '(' + q + ')' };
    if (verses)
        out << kQuran + '(' + q + ')';
    out << kKorvenTr + '(' + q + ')' << kSelmirTr + '(' + q + ')' << kCustomTr + '(' + q + ')';
    if (similar)
        out << kKorvenSim + '(' + q + ')' << kSelmirSim + '(' + q + ')' << kCustomSim + '(' + q + ')';
    return out;
}

} // namespace

// Each test gets a fresh fake client, translator and bloc. seen collects every state the bloc
// emits, and cleanup cancels that subscription before destroying the bloc.
class SearchBlocTest : public QObject {
    Q_OBJECT

    FakeDictionaryClient *db = nullptr;
    std::shared_ptr<FakeTranslator> translator;
    std::unique_ptr<SearchWordBloc> bloc;
    QList<SearchWordState> seen;
    norvind::toolkit::Subscription sub;

    // std::get throws if the state is not a success, which fails the test.
    const SearchWordSuccess &success() const { return std::get<SearchWordSuccess>(bloc->state()); }

private Q_SLOTS:
    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        SupabaseConfig::setClient(std::move(client));
        translator = std::make_shared<FakeTranslator>();
        bloc = std::make_unique<SearchWordBloc>(translator);
        seen.clear();
        sub = bloc->listen([this](const SearchWordState &s) { seen << s; });
    }
    void cleanup()
    {
        sub.cancel();
        bloc.reset();
    }

    void ranksExactMatchesAndFetchesVerses()
    {
        const QString q = QString::fromUtf8("мотт");
        // Exact matches come first. "Мотт" (id 2) matches despite its case, and the Selmir "мотт
        // 2" (id 3) matches once its digit and space are removed. The custom 4 and the korven 1
        // follow.
        db->answer(kKorvenWord, q,
            { korvenRow(1, QString::fromUtf8("моттиг")), korvenRow(2, QString::fromUtf8("Мотт")) });
        // A Selmir headword equal once its digit and space are removed.
        db->answer(kSelmirWord, q, { selmirRow(3, QString::fromUtf8("мотт 2")) });
        db->answer(kCustomWord, q, { customRow(4, QString::fromUtf8("мот")) });
        db->answer(kQuran, q, { verseRow(QString::fromUtf8("Аят"), QStringLiteral("2:255")) });

        bloc->add(SearchWord { q });
        QVERIFY(std::holds_alternative<SearchWordSuccess>(bloc->state()));
        QCOMPARE(ids(success().words), (QList<qint64> { 2, 3, 4, 1 }));
        QCOMPARE(success().verses.size(), 1);
        QCOMPARE(success().verses.front().reference, std::optional<QString>(QStringLiteral("2:255")));
        QCOMPARE(success().query, q);
        // The verse lookup is made because an equal headword was found, and it comes straight
        // after the word lookups.
        QCOMPARE(db->functionsCalled(), series(q, true));
        // A loading state, then the success.
        QCOMPARE(seen.size(), 2);
        QVERIFY(std::holds_alternative<SearchWordLoading>(seen.front()));
    }

    void noVersesWithoutAnEqualHeadword()
    {
        const QString q = QString::fromUtf8("мотт");
        db->answer(kKorvenWord, q, { korvenRow(1, QString::fromUtf8("моттиг")) });
        bloc->add(SearchWord { q });
        // No equal headword, so the series has no verse lookup.
        QCOMPARE(db->functionsCalled(), series(q, false));
        QVERIFY(success().verses.isEmpty());
    }

    void removesDuplicatesAcrossLists()
    {
        const QString q = QString::fromUtf8("дош");
        db->answer(kKorvenWord, q,
            { korvenRow(1, QString::fromUtf8("дош")), korvenRow(2, QString::fromUtf8("дошо")) });
        // Same id and text as an exact match, also in another dictionary: a duplicate. Same id, other
        // text: not one.
        db->answer(kKorvenTr, q,
            { korvenRow(1, QString::fromUtf8("дош")), korvenRow(5, QString::fromUtf8("слово")) });
        db->answer(kSelmirTr, q,
            { selmirRow(2, QString::fromUtf8("дошо")), selmirRow(1, QString::fromUtf8("дош 1")) });
        db->answer(kKorvenSim, q,
            { korvenRow(5, QString::fromUtf8("слово")), korvenRow(6, QString::fromUtf8("даш")) });
        db->answer(kCustomSim, q, { customRow(2, QString::fromUtf8("дошо")) });
        bloc->add(SearchWord { q });
        QCOMPARE(ids(success().words), (QList<qint64> { 1, 2 }));
        QCOMPARE(ids(success().translationWords), (QList<qint64> { 5, 1 }));
        QCOMPARE(ids(success().similarWords), (QList<qint64> { 6 }));
    }

    void rewritesDigraphsWhenNothingIsFound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rewritten");
        QTest::newRow("йа") << QString::fromUtf8("йаьй") << QString::fromUtf8("яьй");
        QTest::newRow("йу") << QString::fromUtf8("йуьрт") << QString::fromUtf8("юьрт");
        QTest::newRow("йе") << QString::fromUtf8("йеза") << QString::fromUtf8("еза");
    }
    void rewritesDigraphsWhenNothingIsFound()
    {
        QFETCH(QString, typed);
        QFETCH(QString, rewritten);
        // Answers are given only for the rewritten text, so the typed text finds no exact match
        // and a second series follows.
        db->answer(kKorvenWord, rewritten, { korvenRow(7, rewritten) });
        db->answer(kQuran, rewritten, { verseRow(QStringLiteral("v"), QStringLiteral("1:1")) });
        db->answer(kSelmirTr, rewritten, { selmirRow(7, rewritten), selmirRow(8, QStringLiteral("x")) });
        // Similar words of the typed text, not fetched again, lose the new exact and translation matches.
        db->answer(kKorvenSim, typed, { korvenRow(7, rewritten), korvenRow(9, QStringLiteral("y")) });
        db->answer(kCustomSim, typed, { customRow(8, QStringLiteral("x")) });
        bloc->add(SearchWord { typed });
        // The second series, for the rewritten text, includes the verse lookup and skips the
        // similar lookups.
        QCOMPARE(db->functionsCalled(), series(typed, false) + series(rewritten, true, false));
        // Similar 7 is dropped as an exact match and 8 as a translation match, which leaves 9.
        QCOMPARE(ids(success().words), (QList<qint64> { 7 }));
        QCOMPARE(ids(success().translationWords), (QList<qint64> { 8 }));
        QCOMPARE(ids(success().similarWords), (QList<qint64> { 9 }));
        QCOMPARE(success().verses.size(), 1);
        // The success reports the text as typed, not as rewritten.
        QCOMPARE(success().query, typed);
    }

    void noSecondSeriesWithoutADigraphOrWithHits()
    {
        bloc->add(SearchWord { QString::fromUtf8("дош") });
        // "дош" has no digraph, so one series is made.
        QCOMPARE(db->functionsCalled(), series(QString::fromUtf8("дош"), false));

        db->log.clear();
        const QString q = QString::fromUtf8("йаь");
        db->answer(kCustomTr, q, { customRow(1, QStringLiteral("z")) });
        // "йаь" has a digraph, but the custom translation hit stops the second series.
        bloc->add(SearchWord { q });
        QCOMPARE(db->functionsCalled(), series(q, false));
    }

    void translatesALatinQuery()
    {
        translator->answer = QString::fromUtf8("молоко");
        db->answer(kKorvenTr, QString::fromUtf8("молоко"), { korvenRow(3, QString::fromUtf8("шура")) });
        db->answer(kKorvenWord, QStringLiteral("milk"), { korvenRow(4, QStringLiteral("milk")) });
        bloc->add(SearchWord { QStringLiteral("milk") });
        // A Latin query is translated from "auto" to Russian, and only the translation lookups are
        // made, with the Russian text. The word answer set for "milk" is never asked for.
        QCOMPARE(translator->asked, QStringList { QStringLiteral("milk:auto:ru") });
        const QString ru = QString::fromUtf8("молоко");
        QCOMPARE(db->functionsCalled(),
            (QStringList {
                kKorvenTr + '(' + ru + ')', kSelmirTr + '(' + ru + ')', kCustomTr + '(' + ru + ')' }));
        QCOMPARE(ids(success().translationWords), (QList<qint64> { 3 }));
        QVERIFY(success().words.isEmpty() && success().similarWords.isEmpty() && success().verses.isEmpty());
        // The query keeps the text the user typed.
        QCOMPARE(success().query, QStringLiteral("milk"));
    }

    void aFailedTranslationGivesAnEmptySuccess()
    {
        QTest::ignoreMessage(QtDebugMsg, "SearchWordBloc error: no network");
        // With no answer set, the translator throws. The bloc makes no database call and emits an
        // empty success for the query.
        bloc->add(SearchWord { QStringLiteral("lait") });
        QVERIFY(db->log.isEmpty());
        QCOMPARE(success(), (SearchWordSuccess { {}, {}, {}, {}, QStringLiteral("lait") }));
    }

    void aPalochkaMakesTheQueryCyrillic()
    {
        const QString q = QString::fromUtf8("Ӏait");
        // The leading palochka makes the query Cyrillic, so it is not translated and goes to the
        // word lookups unchanged.
        bloc->add(SearchWord { q });
        QVERIFY(translator->asked.isEmpty());
        QCOMPARE(db->functionsCalled().value(0), kKorvenWord + '(' + q + ')');
    }

    void aFailureKeepsWhatWasFound()
    {
        const QString q = QString::fromUtf8("мотт");
        db->answer(kKorvenWord, q, { korvenRow(1, QString::fromUtf8("моттиг")), korvenRow(2, q) });
        db->answer(kKorvenTr, q, { korvenRow(5, QStringLiteral("t")) });
        // Makes every Selmir translation call fail.
        db->fails = [](const FakeDictionaryClient::Request &r) { return r.name == kSelmirTr; };
        QTest::ignoreMessage(QtDebugMsg, "SearchWordBloc error: rpc failed: search_selmir_translations");
        bloc->add(SearchWord { q });
        QCOMPARE(ids(success().words), (QList<qint64> { 2, 1 }));
        // The word list is kept, ranked 2 before 1, but the translation list is empty even though
        // Korven answered, and no similar lookups are made.
        QVERIFY(success().translationWords.isEmpty()); // the series did not complete
        QVERIFY(success().similarWords.isEmpty());
        QVERIFY(!db->functionsCalled().contains(kKorvenSim + '(' + q + ')'));
    }

    void theLatestSearchWinsWhateverFinishesLast()
    {
        Gate first;
        // Holds every request for "дош" until first is opened. Requests for "дог" complete at
        // once.
        db->gateFor = [&first](const FakeDictionaryClient::Request &r) {
            return r.arguments.value(QStringLiteral("search_term")).toString() == QString::fromUtf8("дош")
                ? &first
                : nullptr;
        };
        db->answer(kKorvenWord, QString::fromUtf8("дош"), { korvenRow(1, QString::fromUtf8("дош")) });
        db->answer(kKorvenWord, QString::fromUtf8("дог"), { korvenRow(2, QString::fromUtf8("дог")) });
        bloc->add(SearchWord { QString::fromUtf8("дош") });
        bloc->add(SearchWord { QString::fromUtf8("дог") });
        QCOMPARE(success().query, QString::fromUtf8("дог"));
        first.open(); // the older search ends last: its result is stale and not shown
        QCOMPARE(success().query, QString::fromUtf8("дог"));
        QCOMPARE(ids(success().words), (QList<qint64> { 2 }));
        // The second search's loading state equals the first, so it is not emitted again.
        QCOMPARE(seen.size(), 2); // one loading (the second is equal), one success
    }

    void anOlderSearchEndingFirstIsNotShown()
    {
        Gate first, second;
        // Both searches are held, so the order in which they finish is chosen by opening the
        // gates.
        db->gateFor = [&](const FakeDictionaryClient::Request &r) -> Gate * {
            const QString term = r.arguments.value(QStringLiteral("search_term")).toString();
            return term == QString::fromUtf8("дош") ? &first : &second;
        };
        bloc->add(SearchWord { QString::fromUtf8("дош") });
        bloc->add(SearchWord { QString::fromUtf8("дог") });
        first.open(); // a newer search was sent: this result is not shown
        // The older result arrives while the newer search is still open, and the state stays
        // loading.
        QVERIFY(std::holds_alternative<SearchWordLoading>(bloc->state()));
        second.open();
        QCOMPARE(success().query, QString::fromUtf8("дог"));
        QCOMPARE(seen.size(), 2);
    }

    void cancelDuringASearchStaysInitial()
    {
        Gate gate;
        db->gateFor = [&gate](const FakeDictionaryClient::Request &) { return &gate; };
        bloc->add(SearchWord { QString::fromUtf8("дош") });
        bloc->add(CancelSearch {});
        QVERIFY(std::holds_alternative<SearchWordInitial>(bloc->state()));
        gate.open();
        QVERIFY(std::holds_alternative<SearchWordInitial>(bloc->state()));
        // The states are loading, then initial. The late answer emits nothing.
        QCOMPARE(seen.size(), 2);
    }

    void equalStatesAreNotEmitted()
    {
        bloc->add(CancelSearch {});
        // A cancel while already initial emits nothing.
        QVERIFY(seen.isEmpty()); // initial while initial

        Gate gate;
        db->gateFor = [&gate](const FakeDictionaryClient::Request &) { return &gate; };
        bloc->add(SearchWord { QString::fromUtf8("дош") });
        // The same query again gives an equal loading state, so no new state is emitted. The fake
        // has no answers, so the success is empty.
        bloc->add(SearchWord { QString::fromUtf8("дош") });
        gate.open();
        QCOMPARE(seen.size(), 2);
        QVERIFY(std::holds_alternative<SearchWordLoading>(seen[0]));
        QCOMPARE(std::get<SearchWordSuccess>(seen[1]),
            (SearchWordSuccess { {}, {}, {}, {}, QString::fromUtf8("дош") }));
    }

    void theTranslationHostIsConfigurable()
    {
        // The environment variable replaces the host, and once it is unset the default host
        // returns.
        qputenv("NORVIND_TRANSLATION_HOST", "http://127.0.0.1:9");
        QCOMPARE(SearchWordBloc::translationHost(), QUrl(QStringLiteral("http://127.0.0.1:9")));
        qunsetenv("NORVIND_TRANSLATION_HOST");
        QCOMPARE(SearchWordBloc::translationHost().host(), QStringLiteral("translate.googleapis.com"));
    }

    // The Latin path end to end with the web client against a loopback server, then with no server.
    void theLatinPathThroughTheWebClient()
    {
        auto server = std::make_unique<HttpStub>();
        // The stub answers one request with a JSON body that pairs "молоко" with "milk".
        server->reply(200, QString::fromUtf8(R"([[["молоко","milk",null,null,10]],null,"en"])").toUtf8());
        const QUrl host = server->origin();
        db->answer(kKorvenTr, QString::fromUtf8("молоко"), { korvenRow(3, QString::fromUtf8("шура")) });
        SearchWordBloc web(std::make_shared<norvind::plugins::WebTranslator>(host));
        web.add(SearchWord { QStringLiteral("milk") });
        QTRY_VERIFY(std::holds_alternative<SearchWordSuccess>(web.state()));
        QCOMPARE(ids(std::get<SearchWordSuccess>(web.state()).translationWords), (QList<qint64> { 3 }));
        // One request, to the expected path, asking for source "auto" and target "ru".
        QCOMPARE(server->requests().size(), 1);
        const QUrl target = server->requests().first().url;
        QCOMPARE(target.path(), QStringLiteral("/translate_a/single"));
        QCOMPARE(QUrlQuery(target).queryItemValue(QStringLiteral("sl")), QStringLiteral("auto"));
        QCOMPARE(QUrlQuery(target).queryItemValue(QStringLiteral("tl")), QStringLiteral("ru"));

        server.reset(); // nothing listens any more
        db->log.clear();
        // A regular expression, because the failure text comes from the network layer.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^SearchWordBloc error: ")));
        web.add(SearchWord { QStringLiteral("lait") });
        // Gives an empty string until a success is shown, so QTRY waits for the failure's empty
        // success.
        auto successQuery = [&web] {
            const auto *ok = std::get_if<SearchWordSuccess>(&web.state());
            return ok ? ok->query : QString();
        };
        QTRY_COMPARE(successQuery(), QStringLiteral("lait"));
        QCOMPARE(std::get<SearchWordSuccess>(web.state()),
            (SearchWordSuccess { {}, {}, {}, {}, QStringLiteral("lait") }));
        QVERIFY(db->log.isEmpty());
    }

    // The look-up sheet's tabs: each list of a success in its own model with its count, all empty
    // again after a cancel.
    void theBridgeShowsEachListWithItsCount()
    {
        const QString q = QString::fromUtf8("мотт");
        db->answer(kKorvenWord, q, { korvenRow(2, QString::fromUtf8("мотт")) });
        db->answer(kQuran, q,
            { verseRow(QString::fromUtf8("Аят"), QStringLiteral("2:255")),
                verseRow(QString::fromUtf8("Б"), QStringLiteral("1:1")) });
        db->answer(kSelmirTr, q, { selmirRow(5, QString::fromUtf8("слово")) });
        db->answer(
            kCustomSim, q, { customRow(7, QString::fromUtf8("мот")), customRow(8, QString::fromUtf8("мо")) });
        // The bridge owns its bloc and shares the test's translator.
        SearchWordBlocBridge bridge(std::make_unique<SearchWordBloc>(translator));
        bridge.search(q);
        QCOMPARE(bridge.status(), SearchWordBlocBridge::Status::Success);
        QCOMPARE(bridge.words()->count(), 1);
        QCOMPARE(bridge.translationWords()->count(), 1);
        QCOMPARE(bridge.verses()->count(), 2);
        QCOMPARE(bridge.similarWords()->count(), 2);
        QCOMPARE(qobject_cast<WordEntry *>(bridge.translationWords()->entryAt(0))->wordId(), 5);
        const QModelIndex second = bridge.verses()->index(1);
        QCOMPARE(second.data(VerseListModel::TextRole).toString(), QString::fromUtf8("Б"));
        QCOMPARE(second.data(VerseListModel::ReferenceRole).toString(), QStringLiteral("1:1"));
        // The four list models are filled from the success, and cancel empties them below.
        QCOMPARE(bridge.result()->count(), 6); // the dictionary page's sections, unchanged
        bridge.cancel();
        QCOMPARE(bridge.status(), SearchWordBlocBridge::Status::Initial);
        for (QAbstractItemModel *m : std::initializer_list<QAbstractItemModel *> {
                 bridge.words(), bridge.translationWords(), bridge.verses(), bridge.similarWords() })
            QCOMPARE(m->rowCount(), 0);
    }

    void rankingRules()
    {
        // All three digraphs are rewritten in a single string.
        QCOMPARE(SearchWordBloc::rewriteDigraphs(QString::fromUtf8("йайуйе")), QString::fromUtf8("яюе"));
        QVERIFY(SearchWordBloc::isCyrillic(QString::fromUtf8("Ӏ")));
        QVERIFY(!SearchWordBloc::isCyrillic(QStringLiteral("lait")));
    }
};

QTEST_GUILESS_MAIN(SearchBlocTest)
#include "search_bloc_test.moc"
