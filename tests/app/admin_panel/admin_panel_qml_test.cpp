// The moderation panel as a page offscreen: for a user who does not moderate only the way back and
// no read; for an administrator the counts, both tabs' cards, and an accept confirmed in its dialog
// that removes the card, or, refused by the rules, keeps it; and what users wrote shown as written
// on both tabs.
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"
#include "support/view_scene.h"
#include "utils/globals.h"

#include <firebase/store_hooks.h>

#include <QTest>

#include <atomic>

using namespace norvind;
using testing::wait;

namespace {
// Counts every Get or List request that the store's access rule sees; the tests use it to show
// that a non-moderator's page reads nothing.
std::atomic<int> reads = 0;
// When set, the rule refuses every request that is not a read.
std::atomic<bool> refuseWrites = false;
} // namespace

// The engine lasts for the whole run. Each test makes a new window and page through open, and
// cleanup drops them again.
class AdminPanelQmlTest : public QObject {
    Q_OBJECT
    std::unique_ptr<toolkit::Localization> loc;
    std::unique_ptr<QQmlEngine> engine;

    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> page;

    // Shows a new AdminPanel page at 800 by 900 in a new window, so every test starts from the
    // page's first load. A failing QVERIFY here returns only from this helper.
    void open()
    {
        window = std::make_unique<QQuickWindow>();
        page = testing::showPage(*engine, *window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/AdminPanel/AdminPanel.qml"), {},
            QSize(800, 900));
        QVERIFY(pageItem());
    }
    // Null when there is no page, or when the page is not a QQuickItem.
    QQuickItem *pageItem() { return qobject_cast<QQuickItem *>(page.get()); }
    // Visible items of the page with this object name.
    QList<QQuickItem *> named(const char *name)
    {
        return testing::itemsNamed(pageItem(), QString::fromLatin1(name));
    }

private Q_SLOTS:
    // Installs the access rule once and seeds one waiting poem and one unreviewed pair, so that
    // both counts first read "1".
    void initTestCase()
    {
        loc = testing::englishInterfaceTexts();
        engine = testing::viewEngine();
        firebase::setAccessRule(testing::embeddedStore(), [](const firebase::AccessRequest &r) {
            using Kind = firebase::AccessRequest::Kind;
            // Reads are always allowed, and each one is counted.
            if (r.kind == Kind::Get || r.kind == Kind::List) {
                ++reads;
                return true;
            }
            return !refuseWrites;
        });
        const auto admin = testing::embeddedStore().admin();
        const QDateTime t(QDate(2026, 4, 1), QTime(12, 0), Qt::UTC);
        // The author is empty, and the content holds a backslash followed by n rather than a
        // newline.
        wait(admin.doc("poems/p1")
                 .set({ { "title", "Song" }, { "author", "" }, { "poemContent", "a\\nb" }, { "date", t },
                     { "isApproved", false } }));
        // The pair's words are Cyrillic text.
        wait(
            admin.doc("cleanings/c1")
                .set({ { "russian", "дом" }, { "chechen", "цIа" }, { "date", t }, { "isReviewed", false } }));
    }
    void cleanup()
    {
        // The page is destroyed before the window it is shown in.
        page.reset();
        window.reset();
    }
    void cleanupTestCase() { testing::releaseStore(); }

    void onlyTheWayBackForOthers()
    {
        app::session().isAdmin = false;
        // Counting starts here, so only requests made by the page itself are counted.
        reads = 0;
        open();
        auto *content = page->findChild<QObject *>("moderationContent");
        QVERIFY(content);
        QVERIFY(!content->property("visible").toBool());
        const QList<QQuickItem *> back = named("backButton");
        QVERIFY(!back.isEmpty());
        // Gives the page 100 ms to make any read it would make before the count is checked.
        QTest::qWait(100);
        QCOMPARE(reads.load(), 0);
        // Alone in the page, the header still sits at its top.
        QVERIFY(back.first()->mapToItem(pageItem(), QPointF()).y() < 50);
    }

    // In the refused row the poem stays waiting, so it is still there for the written row to
    // accept.
    void acceptConfirmed_data()
    {
        QTest::addColumn<bool>("refused");
        // Refused first: the written one leaves nothing waiting.
        QTest::newRow("refused") << true;
        QTest::newRow("written") << false;
    }
    // The first count belongs to poems and the second to pairs, as the written row shows when the
    // first count drops to "0" after the accept.
    void acceptConfirmed()
    {
        QFETCH(bool, refused);
        app::session().isAdmin = true;
        refuseWrites = refused;
        testing::SnackBars snacks;
        open();
        // Waits until the live list has loaded the seeded poem.
        QTRY_COMPARE(named("poemSubmissionCard").size(), 1);
        const auto counts = named("statCount");
        QCOMPARE(counts.size(), 2);
        QTRY_COMPARE(counts.at(0)->property("text").toString(), QStringLiteral("1"));
        QTRY_COMPARE(counts.at(1)->property("text").toString(), QStringLiteral("1"));
        // The other tab holds the pair.
        auto *pages = page->findChild<QObject *>("moderationPages");
        pages->setProperty("currentIndex", 1);
        QTRY_COMPARE(named("cleanCard").size(), 1);
        pages->setProperty("currentIndex", 0);

        // The accept button only opens the confirmation dialog; nothing is decided until its
        // confirm button is clicked.
        QMetaObject::invokeMethod(named("acceptButton").first(), "triggered");
        auto *dialog = page->findChild<QObject *>("acceptDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog->findChild<QObject *>("confirmButton"), "clicked");
        if (refused) {
            QTRY_COMPARE(snacks.shown.size(), 1);
            // The first member of each recorded snack is its kind.
            QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
            QCOMPARE(named("poemSubmissionCard").size(), 1);
        } else {
            QTRY_COMPARE(named("poemSubmissionCard").size(), 0);
            // The count follows the store live, so it drops once the accept has been written.
            QTRY_COMPARE(counts.at(0)->property("text").toString(), QStringLiteral("0"));
            QVERIFY(!named("poemsEmpty").isEmpty());
            QVERIFY(snacks.shown.isEmpty());
        }
    }

    // Writes a poem and a pair with kUserMarkup in every field that users fill in, then checks
    // that each card shows the markup as plain text.
    void userTextsShownAsWritten()
    {
        app::session().isAdmin = true;
        refuseWrites = false;
        const QString markup = testing::kUserMarkup;
        const QDateTime t(QDate(2026, 4, 2), QTime(12, 0), Qt::UTC);
        const auto admin = testing::embeddedStore().admin();
        wait(admin.doc("poems/marked")
                 .set({ { "title", markup }, { "author", markup }, { "poemContent", markup }, { "date", t },
                     { "isApproved", false } }));
        wait(admin.doc("cleanings/marked")
                 .set({ { "russian", markup }, { "chechen", markup }, { "authorEmail", markup },
                     { "date", t }, { "isReviewed", false } }));
        open();
        // The card of each tab that holds the markup.
        const auto marked = [this](const char *card) -> QQuickItem * {
            // Other cards may sit on the same tab, so the card is picked by whether writtenText
            // reports the markup shown in it at least once.
            for (QQuickItem *item : named(card))
                if (testing::writtenText(item).shown > 0)
                    return item;
            return nullptr;
        };
        QTRY_VERIFY(marked("poemSubmissionCard"));
        testing::verifyShownAsWritten(marked("poemSubmissionCard"), 3); // title, author, text
        // The second tab holds the pairs.
        page->findChild<QObject *>("moderationPages")->setProperty("currentIndex", 1);
        QTRY_VERIFY(marked("cleanCard"));
        testing::verifyShownAsWritten(marked("cleanCard"), 3); // author, both words
    }
};

QTEST_MAIN(AdminPanelQmlTest)
#include "admin_panel_qml_test.moc"
