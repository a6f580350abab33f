// The proverbs' list holder over a scripted database: the first page after its wait, pages of 40
// that end only on an empty page, letter pages of 80, the same letter again, failure and retry, no
// overlapping next page, and its place among the providers.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/proverbs_telvar/bloc/proverb_bloc_bridge.h"
#include "support/fake_dictionary_client.h"

#include <QElapsedTimer>
#include <QTest>

using namespace norvind::app;
using namespace norvind::app::proverbs;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::Gate;

namespace {

// n proverbs beginning with the letter, numbered from `first`.
norvind::supabase::Rows rows(const QString &letter, int n, int first)
{
    return norvind::testing::letterRows(QStringLiteral("kic"), letter, n, first,
        { { QStringLiteral("translation_ru"), QStringLiteral("t") } });
}

QString upper(const char *letter)
{
    return QString::fromUtf8(letter).toUpper();
}

} // namespace

class ProverbBlocTest : public QObject {
    Q_OBJECT

    FakeDictionaryClient *db = nullptr;
    std::unique_ptr<ProverbBloc> bloc;

    QStringList requests() const { return db->pageRequests(); }
    template <typename S> const S &as() const { return std::get<S>(bloc->state()); }
    void toFirstPage()
    {
        bloc->add(ProverbFetch {});
        QTRY_VERIFY(std::holds_alternative<ProverbSuccess>(bloc->state()));
        db->log.clear();
    }

private Q_SLOTS:
    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        // 95 proverbs: full pages of 40, 40 and 15. "Б" has exactly 80, "Д" 2.
        db->tables.insert(QStringLiteral("kicanash"),
            rows(QString::fromUtf8("а"), 13, 0) + rows(QString::fromUtf8("б"), 80, 100)
                + rows(QString::fromUtf8("д"), 2, 400));
        SupabaseConfig::setClient(std::move(client));
        bloc = std::make_unique<ProverbBloc>();
    }
    void cleanup() { bloc.reset(); }

    void theFullListPagesBy40AndEndsOnlyOnAnEmptyPage()
    {
        QElapsedTimer clock;
        clock.start();
        bloc->add(ProverbFetch {});
        QVERIFY(std::holds_alternative<ProverbInitial>(bloc->state()));
        QTRY_VERIFY(std::holds_alternative<ProverbSuccess>(bloc->state()));
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(as<ProverbSuccess>().words.size(), 40);
        QCOMPARE(db->log.front().query.order->column, QStringLiteral("sort_key"));
        bloc->add(ProverbFetch {});
        bloc->add(ProverbFetch {}); // a short page of 15 does not end the list
        QCOMPARE(as<ProverbSuccess>().words.size(), 95);
        QVERIFY(!as<ProverbSuccess>().hasReachedMax);
        bloc->add(ProverbFetch {}); // empty: the end, same list
        QVERIFY(as<ProverbSuccess>().hasReachedMax);
        QCOMPARE(as<ProverbSuccess>().words.size(), 95);
        bloc->add(ProverbFetch {}); // at the end: no request
        QCOMPARE(requests(),
            (QStringList { QStringLiteral(" 0-39"), QStringLiteral(" 40-79"), QStringLiteral(" 80-119"),
                QStringLiteral(" 95-134") }));
    }

    void letterPages_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("fewer than 80: the end") << upper("а") << 13 << true;
        QTest::newRow("exactly 80: not yet") << upper("б") << 80 << false;
        QTest::newRow("none") << upper("ж") << 0 << true;
    }
    void letterPages()
    {
        QFETCH(QString, letter);
        QFETCH(int, rows);
        QFETCH(bool, atEnd);
        toFirstPage();
        bloc->add(ProverbFetchByLetter { letter });
        QCOMPARE(as<ProverbsByLetterSuccess>().words.size(), rows);
        QCOMPARE(as<ProverbsByLetterSuccess>().hasReachedMax, atEnd);
        QCOMPARE(*bloc->currentLetter(), letter);
        QCOMPARE(requests(), QStringList { letter + QStringLiteral(" 0-79") });
        // The next page of the letter (the loading row in view); an empty one ends it.
        bloc->add(ProverbFetch {});
        QVERIFY(as<ProverbsByLetterSuccess>().hasReachedMax);
        QCOMPARE(as<ProverbsByLetterSuccess>().words.size(), rows);
        QCOMPARE(db->log.size(), atEnd ? 1 : 2);
    }

    void theSameLetterAgainAppendsItsNextPage()
    {
        // 160 proverbs of "Б": two full letter pages.
        db->tables[QStringLiteral("kicanash")] += rows(QString::fromUtf8("б"), 80, 200);
        bloc->add(ProverbFetchByLetter { upper("б") });
        QCOMPARE(as<ProverbsByLetterSuccess>().words.size(), 80);
        bloc->add(ProverbFetchByLetter { upper("б") });
        QCOMPARE(as<ProverbsByLetterSuccess>().words.size(), 160);
        QVERIFY(!as<ProverbsByLetterSuccess>().hasReachedMax);
        bloc->add(ProverbFetchByLetter { upper("б") });
        QVERIFY(as<ProverbsByLetterSuccess>().hasReachedMax);
        // At its end it asks once more and nothing changes.
        bloc->add(ProverbFetchByLetter { upper("б") });
        QCOMPARE(as<ProverbsByLetterSuccess>().words.size(), 160);
        QCOMPARE(requests(),
            (QStringList { upper("б") + QStringLiteral(" 0-79"), upper("б") + QStringLiteral(" 80-159"),
                upper("б") + QStringLiteral(" 160-239"), upper("б") + QStringLiteral(" 160-239") }));
    }

    void aFailureThenTheRetry()
    {
        toFirstPage();
        db->fails = [](const auto &) { return true; };
        bloc->add(ProverbFetch {});
        QVERIFY(std::holds_alternative<ProverbFailure>(bloc->state()));
        db->fails = nullptr;
        db->log.clear();
        bloc->add(ProverbFetch {}); // ignored in a failure
        QVERIFY(db->log.isEmpty());
        ProverbBlocBridge bridge(std::move(bloc));
        QCOMPARE(bridge.status(), PagedListBridge::Status::Failure);
        bridge.retry(); // reinitialise, then the first page of the full list
        QCOMPARE(bridge.status(), PagedListBridge::Status::Initial);
        QTRY_COMPARE(bridge.status(), PagedListBridge::Status::Success);
        QCOMPARE(bridge.proverbs()->count(), 40);
        QCOMPARE(requests(), QStringList { QStringLiteral(" 0-39") });
        auto *entry = qobject_cast<ProverbEntry *>(bridge.proverbs()->entryAt(0));
        QVERIFY(entry);
        QCOMPARE(entry->kic(), QString::fromUtf8("а00000"));
    }

    void aNextPageWhileOneIsOnItsWayIsNotAskedAgain()
    {
        toFirstPage();
        Gate gate;
        db->gateFor = [&gate](const auto &) { return &gate; };
        bloc->add(ProverbFetch {});
        bloc->add(ProverbFetch {});
        gate.open();
        QCOMPARE(db->log.size(), 1);
        QCOMPARE(as<ProverbSuccess>().words.size(), 80);
    }

    void theHolderComesAfterThePhrasebook()
    {
        Providers providers;
        installProviders(providers);
        const QStringList names = providers.names();
        QCOMPARE(
            names.indexOf(QStringLiteral("ProverbBloc")), names.indexOf(QStringLiteral("FerholdBloc")) + 1);
        QVERIFY(providers.lookup<ProverbBlocBridge>(QStringLiteral("ProverbBloc")));
    }
};

QTEST_GUILESS_MAIN(ProverbBlocTest)
#include "proverb_bloc_test.moc"
