// The poem list holder against an embedded document store: pages of 14 in three orders, the end of
// the list, one read at a time, a reset during a read, an unreadable document, a failed first read,
// and the order menu's choices.
#include "poems/bloc/poem_bloc.h"
#include "poems/bloc/poem_bloc_bridge.h"

#include "support/wait_task.h"

#include <firebase/firestore.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace norvind;
using app::PoemBloc;
using app::PoemState;
using app::PoemSuccess;
using firebase::FirebaseFirestore;

// Registers QList<int> with the meta-type system so the "shown" column of pages_data can hold it
// and QFETCH can read it back.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// A store of its own holding `count` approved poems "p00".."pNN": poem i is i days old and has
// (i * 7) % count likes; one unapproved poem besides.
struct Store {
    // Declared before the store so the directory exists when the constructor opens the store in
    // it; members are destroyed in reverse order, so the store goes before the directory is
    // removed.
    QTemporaryDir dir;
    FirebaseFirestore store;

    explicit Store(int count)
    {
        store = FirebaseFirestore::openEmbedded(dir.path()).admin();
        // Taken once, so every poem's age is an exact whole number of days from the same instant
        // and p00 is always the newest.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Ids are zero-padded to two digits so their text order matches their number. With count
        // 30, 7 and 30 share no factor, so the likes are 0..29 with no repeats.
        for (int i = 0; i < count; ++i)
            put(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), now.addDays(-i), (i * 7) % count,
                true);
        // The unapproved poem is both the newest and by far the most liked, so it would head the
        // newest-first and likes orders if it were ever shown. Even Store(0) holds this one
        // document.
        put(QStringLiteral("pending"), now, 1000, false);
    }

    // Writes one document and waits for it. Only a null title leaves the field out; an empty but
    // non-null string would still be written.
    void put(const QString &id, const QDateTime &date, qint64 likes, bool approved,
        const QString &title = QStringLiteral("Title"))
    {
        firebase::DocumentData data { { QStringLiteral("author"), QStringLiteral("Author") },
            { QStringLiteral("poemContent"), QStringLiteral("Line\\nline") },
            { QStringLiteral("date"), date }, { QStringLiteral("likes"), likes },
            { QStringLiteral("isApproved"), approved } };
        if (!title.isNull())
            data.insert(QStringLiteral("title"), title);
        // Blocking here ensures each write has finished before the test builds a holder.
        testing::wait(store.collection(QStringLiteral("poems")).doc(id).set(data));
    }

    // The holder is given a function that yields the collection, not the collection itself;
    // failedFirstReadIsTold relies on this to throw from that function instead.
    std::unique_ptr<PoemBloc> bloc()
    {
        // Copied into the lambda by value, so the factory does not capture this.
        FirebaseFirestore s = store;
        return std::make_unique<PoemBloc>([s] { return s.collection(QStringLiteral("poems")); });
    }
};

// Counts the states a holder emits.
struct Emitted {
    int count = 0;
    toolkit::Subscription sub;
    // The listener captures this, so an Emitted must stay where it was built while the holder can
    // still emit.
    explicit Emitted(PoemBloc &bloc)
        : sub(bloc.listen([this](const PoemState &) { ++count; }))
    { }
};

// Yields an empty list for any state that is not a success, so a comparison made while loading or
// after a failure fails.
QStringList ids(const PoemState &state)
{
    QStringList out;
    if (const auto *ok = std::get_if<PoemSuccess>(&state))
        for (const auto &p : ok->poems)
            out << p->documentReference.id();
    return out;
}

} // namespace

class PoemBlocTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pages hold 14. With 0 stored, one fetch shows 0 and there is no more. With 14 stored, the
    // first page is full, so more is assumed and a second fetch finds nothing new. With 30 stored,
    // the fetches show 14, 28 and then 30.
    void pages_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("shown"); // after each fetch
        QTest::newRow("no poem") << 0 << QList<int> { 0 };
        QTest::newRow("one full page, then an empty one") << 14 << QList<int> { 14, 14 };
        QTest::newRow("three pages") << 30 << QList<int> { 14, 28, 30 };
    }

    void pages()
    {
        QFETCH(int, stored);
        QFETCH(QList<int>, shown);
        Store store(stored);
        auto bloc = store.bloc();
        Emitted emitted(*bloc);
        // Each fetch must bring exactly one new state. hasMore must be true after every fetch but
        // the last.
        for (int i = 0; i < shown.size(); ++i) {
            bloc->add(app::PoemFetch {});
            QVERIFY(QTest::qWaitFor([&] { return emitted.count == i + 1; }, 5000));
            const auto &ok = std::get<PoemSuccess>(bloc->state());
            QCOMPARE(ok.poems.size(), shown[i]);
            QCOMPARE(ok.hasMore, i + 1 < shown.size());
        }
        // Newest first, without the unapproved poem.
        const QStringList got = ids(bloc->state());
        // A poem's position equals its age in days, so "p%1" at index i checks that the list is
        // newest first.
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got[i], QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')));
        // At the end nothing more is read.
        bloc->add(app::PoemFetch {});
        QTest::qWait(100);
        QCOMPARE(emitted.count, shown.size());
    }

    void orders()
    {
        Store store(5); // likes 0, 2, 4, 1, 3 for p00..p04
        auto bloc = store.bloc();
        bloc->add(app::PoemFetchByLikes {});
        QVERIFY(QTest::qWaitFor([&] { return std::holds_alternative<PoemSuccess>(bloc->state()); }, 5000));
        // By likes, descending: p02 (4), p04 (3), p01 (2), p03 (1), p00 (0).
        QCOMPARE(ids(bloc->state()), QStringList({ "p02", "p04", "p01", "p03", "p00" }));
        QCOMPARE(bloc->order(), app::PoemFilter::Likes);
        bloc->add(app::ReinitializeBloc {});
        // Checked without waiting: the reset must reach the loading state within add itself.
        QVERIFY(std::holds_alternative<app::PoemLoading>(bloc->state()));
        bloc->add(app::PoemFetchByAscendingDate {});
        QVERIFY(QTest::qWaitFor([&] { return std::holds_alternative<PoemSuccess>(bloc->state()); }, 5000));
        // Oldest first: p04 is four days old, p00 is the newest.
        QCOMPARE(ids(bloc->state()), QStringList({ "p04", "p03", "p02", "p01", "p00" }));
        QCOMPARE(bloc->order(), app::PoemFilter::DateAscending);
    }

    void twoFetchesAtOnceReadOnePage()
    {
        Store store(30);
        auto bloc = store.bloc();
        Emitted emitted(*bloc);
        bloc->add(app::PoemFetch {});
        // The second fetch arrives while the first read is still running. It must be dropped, or
        // the count would reach 2 and the list 28.
        bloc->add(app::PoemFetch {});
        QVERIFY(QTest::qWaitFor([&] { return emitted.count == 1; }, 5000));
        // Extra time for a late second page to arrive before the count is checked.
        QTest::qWait(200);
        QCOMPARE(emitted.count, 1);
        QCOMPARE(ids(bloc->state()).size(), 14);
    }

    void resetDuringAReadDropsTheOldPage()
    {
        Store store(30);
        auto bloc = store.bloc();
        bloc->add(app::PoemFetch {});
        bloc->add(app::ReinitializeBloc {});
        // The date page asked for before the reset may land after it. If it were kept, the list
        // would hold 28 poems or be in date order.
        bloc->add(app::PoemFetchByLikes {});
        QVERIFY(QTest::qWaitFor([&] { return std::holds_alternative<PoemSuccess>(bloc->state()); }, 5000));
        QTest::qWait(200);
        const auto &ok = std::get<PoemSuccess>(bloc->state());
        QCOMPARE(ok.poems.size(), 14);
        // The date order would fail this check at once: p00 has 0 likes and p01 has 7.
        for (int i = 1; i < ok.poems.size(); ++i)
            QVERIFY(ok.poems[i - 1]->likes >= ok.poems[i]->likes);
    }

    void unreadableDocumentIsSkippedAndPassed()
    {
        Store store(0);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        store.put(QStringLiteral("a"), now, 0, true);
        // Without a title, "b" cannot become a poem. It is left out of the list, yet the next read
        // must still start after it.
        store.put(QStringLiteral("b"), now.addDays(-1), 0, true, QString()); // no title
        store.put(QStringLiteral("c"), now.addDays(-2), 0, true);
        auto bloc = store.bloc();
        bloc->add(app::PoemFetch {});
        QVERIFY(QTest::qWaitFor([&] { return std::holds_alternative<PoemSuccess>(bloc->state()); }, 5000));
        const auto &ok = std::get<PoemSuccess>(bloc->state());
        QCOMPARE(ids(bloc->state()), QStringList({ "a", "c" }));
        QVERIFY(ok.lastDocument);
        // The page's last document is "c", the last one read, not the last one shown. Two readable
        // poems are fewer than 14, so there is no more.
        QCOMPARE(ok.lastDocument->id(), QStringLiteral("c"));
        QVERIFY(!ok.hasMore);
    }

    void orderMenu_data()
    {
        using F = app::PoemBlocBridge::Filter;
        QTest::addColumn<F>("from");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<F>("to");
        // Choosing "date" switches between the two date orders and leads from likes to newest
        // first. Choosing "likes" always gives likes in these rows.
        QTest::newRow("date from newest") << F::DateDescending << "date" << F::DateAscending;
        QTest::newRow("date from oldest") << F::DateAscending << "date" << F::DateDescending;
        QTest::newRow("date from likes") << F::Likes << "date" << F::DateDescending;
        QTest::newRow("likes again") << F::Likes << "likes" << F::Likes;
        QTest::newRow("likes from newest") << F::DateDescending << "likes" << F::Likes;
    }

    void orderMenu()
    {
        using F = app::PoemBlocBridge::Filter;
        QFETCH(F, from);
        QFETCH(QString, choice);
        QFETCH(F, to);
        // nextFilterFrom is called on the bridge type itself, so no holder is built.
        QCOMPARE(app::PoemBlocBridge::nextFilterFrom(from, choice), to);
    }

    void failedFirstReadIsTold()
    {
        // Every call to the factory throws, so the first fetch has no collection to read. It must
        // end in PoemFailure rather than let the exception through.
        PoemBloc bloc([]() -> firebase::CollectionReference {
            throw firebase::FirebaseException(QStringLiteral("unavailable"), QStringLiteral("offline"));
        });
        bloc.add(app::PoemFetch {});
        QVERIFY(
            QTest::qWaitFor([&] { return std::holds_alternative<app::PoemFailure>(bloc.state()); }, 5000));
    }
};

QTEST_GUILESS_MAIN(PoemBlocTest)
#include "poem_bloc_test.moc"
