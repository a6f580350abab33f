// A poem as its views show it: the display and share texts, the like toggle (at once, never below 0,
// backend calls of one poem in order) and the report, written or refused, against the embedded store.
#include "poems/poem_texts.h"
#include "poems/widgets/poem_entry.h"
#include "poems/widgets/poem_likes.h"

#include "support/interface_texts.h"
#include "support/repository_test_setup.h"

#include <firebase/store_hooks.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <qcoro/qcorosignal.h>

using namespace norvind;
using app::Poem;
using app::PoemEntry;
using testing::SnackBars;
using testing::wait;

namespace {

// Set by the report tests before they report. While it is true, accessRule refuses every path
// under "reports/".
std::atomic<bool> refuseReports = false;

// Installed on the embedded store as its access rule. It allows every request except, while
// refuseReports is set, paths starting with "reports/". For example, "reports/poems/reports" is
// then refused, while "poems/p1" is always allowed.
bool accessRule(const firebase::AccessRequest &r)
{
    return !(refuseReports && r.path.startsWith(QLatin1String("reports/")));
}

// The success snack text that an accepted report must produce, compared exactly with what
// SnackBars captured.
const QString kReported
    = QStringLiteral("Your report has been sent. The administration will review it as soon as possible.");

// Builds a poem with a fixed title and content, the given like count, and a document reference to
// poems/<id> in the embedded store. The title "Дош" is what the report document is expected to
// carry.
app::PoemPtr poem(const QString &id, qint64 likes)
{
    auto p = std::make_shared<Poem>();
    p->title = QStringLiteral("Дош");
    p->content = QStringLiteral("a");
    p->likes = likes;
    p->documentReference = testing::embeddedStore().collection(QStringLiteral("poems")).doc(id);
    return p;
}

} // namespace

// Lets a fake backend call finish when the test says (a signal of its own: awaiting a signal that
// carries Qt's private tag is undefined behaviour under the sanitizer).
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Emitted only from a zero-delay single-shot timer, so the coroutine awaiting it resumes on a
    // later pass of the event loop rather than inside the caller.
    void opened();
};

class PoemEntryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<toolkit::Localization> texts_;

private Q_SLOTS:
    // The signed-in user's email set below is what a written report must carry as reporterEmail.
    void initTestCase()
    {
        texts_ = testing::englishInterfaceTexts();
        firebase::setAccessRule(testing::embeddedStore(), accessRule);
        app::session().signedInUser
            = app::SessionUser { QStringLiteral("uid-1"), QStringLiteral("amina@example.com"), {}, {} };
    }
    // Releases the embedded store once, after every test function has run.
    void cleanupTestCase() { testing::releaseStore(); }

    void displayTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("excerpt");
        // The stored text holds a literal backslash followed by n. Details turns it into a real
        // line break, while the list excerpt joins the lines with a single space.
        QTest::newRow("stored line breaks") << "Дош\\nмотт"
                                            << "Дош\nмотт"
                                            << "Дош мотт";
        QTest::newRow("real line breaks") << "a\nb"
                                          << "a\nb"
                                          << "a b";
        QTest::newRow("palochka look-alikes")
            << QString::fromUtf8("\u04C0а|1\u0406") << QString::fromUtf8("\u04CFа\u04CF\u04CF\u04CF")
            << QString::fromUtf8("\u04C0а|1\u0406");
    }

    void displayTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, details);
        QFETCH(QString, excerpt);
        QCOMPARE(app::poem_texts::detailsText(stored), details);
        QCOMPARE(app::poem_texts::listExcerpt(stored), excerpt);
    }

    void shareText()
    {
        QCOMPARE(app::poem_texts::shareText(QString::fromUtf8("\u04C0ай 1"),
                     QString::fromUtf8("х\u04CFу\\nд|\u0406"), QStringLiteral("https://norvind.example")),
            QString::fromUtf8("lай l хlу\nдll\nDownload the app: https://norvind.example"));
    }

    void likeFromZeroAndBack()
    {
        // Records each backend call as (like, poem id), in the order the calls arrive.
        QList<QPair<bool, QString>> calls;
        QList<std::function<void()>> finish; // the backend answers when the test says
        // The fake backend records the call, then suspends on a fresh Gate until the test runs its
        // entry in finish. It answers with the requested state and no count.
        app::PoemLikes likes(
            [&](bool like, QString, QString id) -> QCoro::Task<std::optional<app::LikeAnswer>> {
                calls.append({ like, id });
                Gate gate;
                // The gate lives in the suspended coroutine frame. Capturing it by reference stays
                // valid because the frame cannot finish before the gate fires.
                finish.append([&gate] { QTimer::singleShot(0, &gate, [&gate] { Q_EMIT gate.opened(); }); });
                co_await qCoro(&gate, &Gate::opened);
                co_return app::LikeAnswer { like, std::nullopt };
            });
        const auto p = poem(QStringLiteral("p1"), 0);
        PoemEntry entry(p);
        QSignalSpy changed(&entry, &PoemEntry::likeChanged);
        // The argument is the state shown before the tap (false means not liked), and the return
        // value is the new state. The count, heart and favourite change at once, before any
        // backend answer.
        QVERIFY(likes.onLikeButtonTapped(p, false));
        QCOMPARE(entry.likes(), 1);
        QVERIFY(entry.liked());
        QVERIFY(
            app::Globals::userFavourites().isInFavourites(app::FavouriteType::poem, QStringLiteral("p1")));
        // This unlike tap arrives while the first call is still held at its gate.
        QVERIFY(!likes.onLikeButtonTapped(p, true));
        QCOMPARE(entry.likes(), 0);
        QVERIFY(!entry.liked());
        // likeChanged fires once for each tap, two in total.
        QCOMPARE(changed.count(), 2);
        // The unlike waits for the like to reach the backend.
        QCOMPARE(calls.size(), 1);
        // Releasing the first call lets the waiting unlike go out. The test allows up to 2 s for
        // it.
        finish.takeFirst()();
        QVERIFY(QTest::qWaitFor([&] { return calls.size() == 2; }, 2000));
        QCOMPARE(calls, (QList<QPair<bool, QString>> { { true, "p1" }, { false, "p1" } }));
        // Releases the second call, then gives it a short event-loop pass so it ends before calls
        // and finish go out of scope.
        finish.takeFirst()();
        QTest::qWait(20);
    }

    void likeCountNeverGoesBelowZero()
    {
        app::PoemLikes likes([](bool like, QString, QString) -> QCoro::Task<std::optional<app::LikeAnswer>> {
            co_return app::LikeAnswer { like, std::nullopt };
        });
        const auto p = poem(QStringLiteral("p2"), 0);
        // Unliking a poem shown with 0 likes returns false, and the stored count stays 0 instead
        // of going to -1.
        QVERIFY(!likes.onLikeButtonTapped(p, true));
        QCOMPARE(p->likes, 0);
    }

    // The backend's answer decides: a like the user gave on another device shows the server's
    // count; an unlike the server finds no like for shows its count too.
    void theServersAnswerDecides_data()
    {
        QTest::addColumn<bool>("shownLiked");
        QTest::addColumn<qint64>("shownLikes");
        QTest::addColumn<bool>("serverLiked");
        QTest::addColumn<qint64>("serverLikes");
        // Shown not liked with 2 likes, so the tap would show 3. The server says liked with 2, so
        // 2 stays shown and the heart is on.
        QTest::newRow("liked elsewhere") << false << qint64(2) << true << qint64(2);
        // Shown liked with 3 likes, so the tap would show 2. The server says not liked with 3, so
        // 3 is shown and the heart is off.
        QTest::newRow("unliked, none held") << true << qint64(3) << false << qint64(3);
    }
    void theServersAnswerDecides()
    {
        QFETCH(bool, shownLiked);
        QFETCH(qint64, shownLikes);
        QFETCH(bool, serverLiked);
        QFETCH(qint64, serverLikes);
        app::PoemLikes likes([&](bool, QString, QString) -> QCoro::Task<std::optional<app::LikeAnswer>> {
            co_return app::LikeAnswer { serverLiked, serverLikes };
        });
        const auto p = poem(QStringLiteral("p4"), shownLikes);
        p->haveILikedThisPoem = shownLiked;
        PoemEntry entry(p);
        likes.onLikeButtonTapped(p, shownLiked);
        QTRY_COMPARE(qint64(entry.likes()), serverLikes);
        QCOMPARE(entry.liked(), serverLiked);
        // The favourites follow the server's liked state as well.
        QCOMPARE(
            app::Globals::userFavourites().isInFavourites(app::FavouriteType::poem, QStringLiteral("p4")),
            serverLiked);
    }

    // A like the backend could not take: the heart, the count and the favourite come back, and the
    // tap made on top of it is not sent.
    void aFailedLikeIsPutBack()
    {
        int calls = 0;
        Gate gate;
        // Every call waits on the one shared gate and then answers nullopt, which the entry treats
        // as a failed like.
        app::PoemLikes likes([&](bool, QString, QString) -> QCoro::Task<std::optional<app::LikeAnswer>> {
            ++calls;
            co_await qCoro(&gate, &Gate::opened);
            co_return std::nullopt;
        });
        const auto p = poem(QStringLiteral("p5"), 3);
        PoemEntry entry(p);
        QVERIFY(likes.onLikeButtonTapped(p, false));
        QVERIFY(!likes.onLikeButtonTapped(p, true));
        QVERIFY(likes.onLikeButtonTapped(p, false));
        // Like (3 to 4), unlike, then like again: the shown count is 4, but only the first call
        // has gone out so far.
        QCOMPARE(entry.likes(), 4);
        QTimer::singleShot(0, &gate, [&gate] { Q_EMIT gate.opened(); });
        QTRY_VERIFY(!entry.liked());
        QCOMPARE(entry.likes(), 3);
        QVERIFY(
            !app::Globals::userFavourites().isInFavourites(app::FavouriteType::poem, QStringLiteral("p5")));
        // Exactly one backend call was made. The taps made behind the failed like are dropped
        // rather than sent.
        QCOMPARE(calls, 1);
    }

    void reportIsWrittenThenTold()
    {
        // The flag is global, so it is reset here to keep the outcome independent of which tests
        // ran before.
        refuseReports = false;
        SnackBars snacks;
        PoemEntry entry(poem(QStringLiteral("p3"), 0));
        entry.report();
        QVERIFY(QTest::qWaitFor([&] { return !snacks.shown.isEmpty(); }, 5000));
        QCOMPARE(snacks.shown.first(), qMakePair(QStringLiteral("success"), kReported));
        // Read back through the store's admin handle from reports/poems/reports. Exactly one
        // document, with these three fields, must exist.
        const auto reports = wait(
            testing::embeddedStore().admin().collection(QStringLiteral("reports/poems/reports")).get());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.docs().first().data(),
            (QVariantMap { { "poemId", "p3" }, { "title", QStringLiteral("Дош") },
                { "reporterEmail", "amina@example.com" } }));
    }

    void refusedReportIsNotToldAsSent()
    {
        refuseReports = true;
        SnackBars snacks;
        PoemEntry entry(poem(QStringLiteral("p4"), 0));
        entry.report();
        QVERIFY(QTest::qWaitFor([&] { return !snacks.shown.isEmpty(); }, 5000));
        // An extra 50 ms after the first snack, so a later, wrong success snack would also appear
        // in the exact comparison below.
        QTest::qWait(50);
        QCOMPARE(snacks.shown,
            (QList<QPair<QString, QString>> { { "error", "You're not allowed to do this action" } }));
    }
};

// No window is shown, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(PoemEntryTest)
#include "poem_entry_test.moc"
