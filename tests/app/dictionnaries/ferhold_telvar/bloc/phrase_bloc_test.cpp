// The phrasebook's list holder over a scripted database: the first page after its wait, next pages,
// letter pages, the same letter again, the end, failure and retry, overlapping requests, and the
// holder as the views see it.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/ferhold_telvar/bloc/ferhold_bloc_bridge.h"
#include "support/fake_dictionary_client.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

using namespace norvind::app;
using namespace norvind::app::ferhold;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::Gate;

namespace {

// n expressions beginning with the letter, numbered from `first`.
norvind::supabase::Rows rows(const QString &letter, int n, int first)
{
    // Each numbered row gets its id from `first` onwards, as the "д" rows built from 400 show: the
    // first has id 400 and the second the word "д00401".
    return norvind::testing::letterRows(
        QStringLiteral("word"), letter, n, first, { { QStringLiteral("translation"), QStringLiteral("t") } });
}

QString upper(const char *letter)
{
    // The rows' words begin in lower case while the letters are sent in upper case, so a letter
    // request must match without regard to case; for example, "Б" finds the 80 "б" rows.
    return QString::fromUtf8(letter).toUpper();
}

} // namespace

class PhraseBlocTest : public QObject {
    Q_OBJECT

    FakeDictionaryClient *db = nullptr;
    // Created in init only after the fake client is installed, and destroyed in cleanup, so each
    // test starts from PhraseInitial.
    std::unique_ptr<FerholdBloc> bloc;

    // Full-list requests are logged as just their range, such as " 0-79", and letter requests as
    // the letter followed by the range.
    QStringList requests() const { return db->pageRequests(); }
    // std::get throws if the holder is in another state, so a wrong state fails the test here
    // instead of reading stale fields.
    template <typename S> const S &as() const { return std::get<S>(bloc->state()); }
    // The ids shown, each once.
    template <typename S> bool noRowTwice() const
    {
        // A repeated id is only counted once in the set, so any duplicate makes the set smaller
        // than the list.
        QSet<qint64> ids;
        for (const auto &e : as<S>().words)
            ids.insert(*e->id);
        return ids.size() == as<S>().words.size();
    }
    void toFirstPage()
    {
        bloc->add(PhraseFetch {});
        // QTRY is needed because the first page is held back for at least 250 ms.
        QTRY_VERIFY(std::holds_alternative<PhraseSuccess>(bloc->state()));
        // Clearing the log leaves later request checks seeing only the test's own requests.
        db->log.clear();
    }
    void toLetter(const QString &letter)
    {
        bloc->add(PhraseFetchByLetter { letter });
        // No QTRY here: a letter page is expected to arrive without the first page's wait.
        QVERIFY(std::holds_alternative<PhraseByLetterSuccess>(bloc->state()));
        db->log.clear();
    }

private Q_SLOTS:
    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        // 170 expressions: pages of 80, 80 and 10. "Б" has exactly 80, "Д" 2.
        db->tables.insert(QStringLiteral("ferhold_alarsh"),
            rows(QString::fromUtf8("а"), 37, 0) + rows(QString::fromUtf8("б"), 80, 100)
                + rows(QString::fromUtf8("в"), 48, 200) + rows(QString::fromUtf8("г"), 3, 300)
                + rows(QString::fromUtf8("д"), 2, 400));
        // The client must be installed before the holder is created.
        SupabaseConfig::setClient(std::move(client));
        bloc = std::make_unique<FerholdBloc>();
    }
    void cleanup() { bloc.reset(); }

    void theFirstPageWaitsAtLeast250ms()
    {
        QElapsedTimer clock;
        clock.start();
        bloc->add(PhraseFetch {});
        // The request leaves at once, but the state stays PhraseInitial until the wait is over.
        QCOMPARE(requests(), QStringList { QStringLiteral(" 0-79") }); // sent at once
        QVERIFY(std::holds_alternative<PhraseInitial>(bloc->state()));
        QTRY_VERIFY(std::holds_alternative<PhraseSuccess>(bloc->state()));
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(as<PhraseSuccess>().words.size(), 80);
        QVERIFY(!as<PhraseSuccess>().hasReachedMax);
        QCOMPARE(db->log.front().query.order->column, QStringLiteral("sort_key"));
    }

    void nextPagesUntilAnEmptyOne()
    {
        toFirstPage();
        bloc->add(PhraseFetch {});
        // 80 rows plus the second page of 80.
        QCOMPARE(as<PhraseSuccess>().words.size(), 160);
        bloc->add(PhraseFetch {}); // a short page does not end the list
        QCOMPARE(as<PhraseSuccess>().words.size(), 170);
        QVERIFY(!as<PhraseSuccess>().hasReachedMax);
        // The offset follows the list's length and not the page count: after 80+80+10 rows the
        // request is 170-249, not 240-319.
        bloc->add(PhraseFetch {}); // empty: the end, same list
        QVERIFY(as<PhraseSuccess>().hasReachedMax);
        QCOMPARE(as<PhraseSuccess>().words.size(), 170);
        bloc->add(PhraseFetch {}); // at the end: no request
        QCOMPARE(requests(),
            (QStringList {
                QStringLiteral(" 80-159"), QStringLiteral(" 160-239"), QStringLiteral(" 170-249") }));
        QVERIFY(noRowTwice<PhraseSuccess>());
    }

    void letterPages_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("atEnd");
        // "а" has 37 rows, fewer than a page of 80, so its first page already ends the list.
        QTest::newRow("fewer than 80: the end") << upper("а") << 37 << true;
        // "б" fills a page exactly, so only an empty second page can show the end.
        QTest::newRow("exactly 80: not yet") << upper("б") << 80 << false;
        QTest::newRow("none: nothing found") << upper("ж") << 0 << true;
        // The palochka, U+04C0, begins none of the rows, so nothing is found.
        QTest::newRow("the palochka") << QString(QChar(0x04C0)) << 0 << true;
    }
    void letterPages()
    {
        QFETCH(QString, letter);
        QFETCH(int, rows);
        QFETCH(bool, atEnd);
        toFirstPage();
        bloc->add(PhraseFetchByLetter { letter });
        QCOMPARE(as<PhraseByLetterSuccess>().words.size(), rows);
        QCOMPARE(as<PhraseByLetterSuccess>().hasReachedMax, atEnd);
        QCOMPARE(*bloc->currentLetter(), letter);
        QCOMPARE(requests(), QStringList { letter + QStringLiteral(" 0-79") });
        // The next page of the letter; an empty one ends it.
        bloc->add(PhraseFetch {});
        QVERIFY(as<PhraseByLetterSuccess>().hasReachedMax);
        QCOMPARE(as<PhraseByLetterSuccess>().words.size(), rows);
        // At the end no further request is sent, so the log holds one request; otherwise the
        // second page "80-159" is also logged.
        QCOMPARE(db->log.size(), atEnd ? 1 : 2);
    }

    void theSameLetterAgainAppendsItsNextPage()
    {
        toLetter(upper("б"));
        bloc->add(PhraseFetchByLetter { upper("б") });
        // Asking for the current letter again acts as its next page, starting at offset 80.
        QCOMPARE(requests(), QStringList { upper("б") + QStringLiteral(" 80-159") });
        QVERIFY(as<PhraseByLetterSuccess>().hasReachedMax);
        // At its end the same letter asks once more and nothing changes.
        bloc->add(PhraseFetchByLetter { upper("б") });
        // Two requests: the empty 80-159 page and the one made at the end, unlike PhraseFetch,
        // which sends none at the end.
        QCOMPARE(db->log.size(), 2);
        QCOMPARE(as<PhraseByLetterSuccess>().words.size(), 80);
        QVERIFY(as<PhraseByLetterSuccess>().hasReachedMax);
    }

    void aFailureThenTheRetry()
    {
        toLetter(upper("а"));
        // Every request fails until the predicate is removed.
        db->fails = [](const auto &) { return true; };
        bloc->add(PhraseFetchByLetter { upper("б") });
        QVERIFY(std::holds_alternative<PhraseFailure>(bloc->state()));
        db->fails = nullptr;
        db->log.clear();
        bloc->add(PhraseFetch {}); // ignored in a failure
        QVERIFY(db->log.isEmpty());
        // The retry: reinitialise, then the first page of the full list.
        bloc->add(ReinitializeBloc {});
        QVERIFY(std::holds_alternative<PhraseInitial>(bloc->state()));
        // Reinitialising forgets the letter and its last page, so the next PhraseFetch goes to the
        // full list.
        QCOMPARE(*bloc->currentLetter(), QString());
        QVERIFY(bloc->lastByLetterPage().isEmpty());
        bloc->add(PhraseFetch {});
        QTRY_VERIFY(std::holds_alternative<PhraseSuccess>(bloc->state()));
        QCOMPARE(requests(), QStringList { QStringLiteral(" 0-79") });
        QCOMPARE(as<PhraseSuccess>().words.size(), 80);
    }

    void aNextPageWhileOneIsOnItsWayIsNotAskedAgain_data()
    {
        QTest::addColumn<bool>("byLetter");
        QTest::newRow("full list") << false;
        QTest::newRow("letter") << true;
    }
    void aNextPageWhileOneIsOnItsWayIsNotAskedAgain()
    {
        QFETCH(bool, byLetter);
        if (byLetter)
            toLetter(upper("б"));
        else
            toFirstPage();
        Gate gate;
        // Every response is held until the gate opens, so the later events arrive while the first
        // page is still on its way.
        db->gateFor = [&gate](const auto &) { return &gate; };
        bloc->add(PhraseFetch {});
        bloc->add(PhraseFetch {});
        if (byLetter)
            bloc->add(PhraseFetchByLetter { upper("б") });
        gate.open();
        // Only the first PhraseFetch was sent; the second, and the same-letter request, were
        // dropped rather than queued.
        QCOMPARE(db->log.size(), 1);
        if (byLetter) {
            // The held page was "б" 80-159, which is empty, so the letter is at its end with its
            // 80 rows unchanged.
            QVERIFY(as<PhraseByLetterSuccess>().hasReachedMax);
            QVERIFY(noRowTwice<PhraseByLetterSuccess>());
        } else {
            QCOMPARE(as<PhraseSuccess>().words.size(), 160);
            QVERIFY(noRowTwice<PhraseSuccess>());
            // Once the page is in, the next one may be asked for.
            db->gateFor = nullptr;
            bloc->add(PhraseFetch {});
            QCOMPARE(as<PhraseSuccess>().words.size(), 170);
        }
    }

    void aFastDragOverFiveLettersEndsOnTheLast()
    {
        toFirstPage();
        QHash<QString, Gate *> gates;
        Gate a, b, c, d, e;
        const QStringList letters { upper("а"), upper("б"), upper("в"), upper("г"), upper("д") };
        Gate *all[] = { &a, &b, &c, &d, &e };
        for (int i = 0; i < 5; ++i)
            gates.insert(letters[i], all[i]);
        // Only letter requests carry a prefix, so full-list requests pass without a gate.
        db->gateFor = [&gates](const FakeDictionaryClient::Request &r) {
            return r.query.ilikePrefix ? gates.value(r.query.ilikePrefix->prefix) : nullptr;
        };
        for (const QString &l : letters)
            bloc->add(PhraseFetchByLetter { l });
        // A scroll at the bottom meanwhile, and the answers in another order than asked.
        bloc->add(PhraseFetch {});
        // The answers arrive in an order that differs from the requests; only the last letter
        // asked for, "д", may set the list.
        for (Gate *g : { &e, &b, &a, &d, &c })
            g->open();
        QCOMPARE(*bloc->currentLetter(), upper("д"));
        QCOMPARE(as<PhraseByLetterSuccess>().words.size(), 2);
        // The first "д" row, id 400, shows that no earlier letter's answer replaced or mixed into
        // it.
        QCOMPARE(*as<PhraseByLetterSuccess>().words.front()->id, 400);
        QVERIFY(noRowTwice<PhraseByLetterSuccess>());
        QStringList expected;
        for (const QString &l : letters)
            expected << l + QStringLiteral(" 0-79");
        // The scroll's next page was not asked for: the last letter's first page was on its way.
        QCOMPARE(requests(), expected);
    }

    void theViewsSeeStatesAndExpressions()
    {
        // The bridge has its own holder but reads the same fake client through SupabaseConfig.
        FerholdBlocBridge bridge(std::make_unique<FerholdBloc>());
        QCOMPARE(bridge.status(), PagedListBridge::Status::Initial);
        bridge.fetchByLetter(upper("д"));
        QCOMPARE(bridge.status(), PagedListBridge::Status::ByLetterSuccess);
        QVERIFY(bridge.hasReachedMax());
        QCOMPARE(bridge.expressions()->count(), 2);
        // Index 1 is the second "д" row, numbered 401.
        auto *entry = qobject_cast<ExpressionEntry *>(bridge.expressions()->entryAt(1));
        QVERIFY(entry);
        QCOMPARE(entry->word(), QString::fromUtf8("д00401"));
        db->fails = [](const auto &) { return true; };
        bridge.fetchByLetter(upper("а"));
        QCOMPARE(bridge.status(), PagedListBridge::Status::Failure);
        // A failure leaves the views with no expressions.
        QCOMPARE(bridge.expressions()->count(), 0);
        db->fails = nullptr;
        bridge.retry();
        // retry reinitialises at once; the full list follows only after the first page's wait.
        QCOMPARE(bridge.status(), PagedListBridge::Status::Initial);
        QTRY_COMPARE(bridge.status(), PagedListBridge::Status::Success);
        QCOMPARE(bridge.expressions()->count(), 80);
    }

    void theHolderComesAfterTheTabs()
    {
        Providers providers;
        installProviders(providers);
        const QStringList names = providers.names();
        // The holder must be installed right after the tab holder.
        QCOMPARE(names.indexOf(QStringLiteral("FerholdBloc")), names.indexOf(QStringLiteral("TabBloc")) + 1);
        auto *holder = providers.lookup<FerholdBlocBridge>(QStringLiteral("FerholdBloc"));
        QVERIFY(holder);
        // A second lookup returns the same object, so the views share one holder.
        QCOMPARE(providers.lookup<FerholdBlocBridge>(QStringLiteral("FerholdBloc")), holder);
    }
};

// No window is needed; QTRY's event-loop waits let the first page's delay run.
QTEST_GUILESS_MAIN(PhraseBlocTest)
#include "phrase_bloc_test.moc"
