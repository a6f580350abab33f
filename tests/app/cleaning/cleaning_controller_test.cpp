// The language-cleaning screen's state against the embedded store: only reviewed pairs are listed,
// the swap, and the proposal: ignored with a field empty or while one is in flight, stored and
// thanked when accepted, shown as an error with the form kept when refused.
#include "cleaning/cleaning_controller.h"
#include "cleaning/sentence_row.h"
#include "support/interface_texts.h"
#include "support/repository_test_setup.h"

#include <firebase/store_hooks.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace norvind;
using app::CleaningController;
using app::LivePagedList;
using Look = app::SendButtonController::Look;
using testing::SnackBars;
using testing::wait;

namespace {
// Turned on only by refusedProposalKeepsTheForm and turned off by init before each test, so every
// other test runs with writes allowed.
std::atomic<bool> refuseCleanings = false;
// A reset delay longer than any check that reads the button's outcome.
constexpr int kHeld = 600000;
}

// Every test starts from an empty cleanings collection, seeds or checks it through the store's
// admin view, and drives the controller directly.
class CleaningControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<toolkit::Localization> loc;
    firebase::FirebaseFirestore admin() { return testing::embeddedStore().admin(); }
    int proposals()
    {
        // Counts only unreviewed documents, so pairs that a test seeds as reviewed are not counted
        // as proposals.
        return int(wait(admin().collection("cleanings").whereEqualTo("isReviewed", false).get()).size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        loc = testing::englishInterfaceTexts();
        // Gets and lists always pass; any other request passes only while refuseCleanings is
        // false. With the flag on, the list can still be read but a proposal's write is refused.
        firebase::setAccessRule(testing::embeddedStore(), [](const firebase::AccessRequest &r) {
            using Kind = firebase::AccessRequest::Kind;
            return r.kind == Kind::Get || r.kind == Kind::List || !refuseCleanings;
        });
    }
    void cleanupTestCase() { testing::releaseStore(); }
    void init()
    {
        // Reset before the removals so that a refusing test leaves nothing behind for the next
        // one.
        refuseCleanings = false;
        // Removes every document, reviewed or not, so that proposals() starts at zero.
        const firebase::QuerySnapshot all = wait(admin().collection("cleanings").get());
        for (const auto &doc : all.docs())
            wait(doc.reference().remove());
    }

    void listsReviewedPairsAndSwaps()
    {
        // The seeded dates differ by 60 s: b is newer than a, and that sets the newest-first order
        // checked below.
        const QDateTime t(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
        wait(admin()
                 .doc("cleanings/a")
                 .set({ { "russian", "дом" }, { "chechen", "цIа" }, { "isReviewed", true }, { "date", t } }));
        wait(admin()
                 .doc("cleanings/b")
                 .set({ { "russian", "вода" }, { "chechen", "хи" }, { "isReviewed", false },
                     { "date", t.addSecs(60) } }));
        CleaningController c;
        // Called by hand because no QML engine creates this controller; the list's status is
        // checked only after this call.
        c.componentComplete();
        QTRY_COMPARE(c.list()->status(), LivePagedList::Status::Ready);
        QCOMPARE(c.list()->pageSize(), 12);
        // Only a is listed; b is not reviewed yet.
        QCOMPARE(c.list()->rowCount(), 1);
        QCOMPARE(
            c.list()->data(c.list()->index(0), LivePagedList::EntryRole).value<app::SentenceRow>().chechen,
            QStringLiteral("цIа"));
        // Accepted in the panel: it joins the list, newest first.
        wait(admin().doc("cleanings/b").update({ { "isReviewed", true } }));
        QTRY_COMPARE(c.list()->rowCount(), 2);
        // b is a minute newer than a, so it takes row 0.
        QCOMPARE(c.list()->documentId(0), QStringLiteral("b"));

        // The controller starts Russian-first, and two swaps bring it back.
        QVERIFY(c.russianFirst());
        c.swap();
        QVERIFY(!c.russianFirst());
        c.swap();
        QVERIFY(c.russianFirst());
    }

    void emptyFieldSendsNothing_data()
    {
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("chechen");
        QTest::newRow("no Russian") << ""
                                    << "хи";
        QTest::newRow("no Chechen") << "вода"
                                    << "";
    }
    // With one field empty, the submitting task completes without leaving Idle and stores nothing.
    void emptyFieldSendsNothing()
    {
        QFETCH(QString, russian);
        QFETCH(QString, chechen);
        CleaningController c;
        c.setRussianText(russian);
        c.setChechenText(chechen);
        wait(c.submitting());
        QCOMPARE(c.button()->look(), Look::Idle);
        QVERIFY(!c.busy());
        QCOMPARE(proposals(), 0);
    }

    // The limit counts characters: an emoji is one, and a cut never splits one in two.
    void textsAreCutAtFiftyCharacters_data()
    {
        // U+1F600 takes two UTF-16 units, so a limit based on QString::size would count it twice.
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("51 letters") << QString(51, QLatin1Char('x')) << QString(50, QLatin1Char('x'));
        QTest::newRow("an emoji as the 50th character")
            << QString(49, QLatin1Char('x')) + emoji << QString(49, QLatin1Char('x')) + emoji;
        QTest::newRow("an emoji as the 51st character")
            << QString(50, QLatin1Char('x')) + emoji << QString(50, QLatin1Char('x'));
        // Fifty emoji are 100 UTF-16 units but only 50 characters, so they are kept whole; with
        // 51, the last is dropped.
        QTest::newRow("50 emoji") << emoji.repeated(50) << emoji.repeated(50);
        QTest::newRow("51 emoji") << emoji.repeated(51) << emoji.repeated(50);
    }
    void textsAreCutAtFiftyCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        CleaningController c;
        c.setRussianText(typed);
        c.setChechenText(typed);
        QCOMPARE(c.russianText(), kept);
        QCOMPARE(c.chechenText(), kept);
        // characterCount matches the UCS-4 length, so it counts code points and not UTF-16 units.
        QCOMPARE(CleaningController::characterCount(kept), int(QStringView(kept).toUcs4().size()));
    }

    void acceptedProposal()
    {
        SnackBars snacks;
        CleaningController c;
        // The button keeps its outcome until the checks below are done, however slow the machine.
        c.button()->setResetDelay(kHeld);
        QSignalSpy submitted(&c, &CleaningController::submitted);
        // Two spaces are not empty, so the proposal goes ahead and stores them as typed. The 51
        // x's are cut to 50.
        c.setRussianText("  ");
        c.setChechenText(QString(51, QLatin1Char('x')));
        QCOMPARE(c.chechenText().size(), 50);
        // The first task is held unfinished, so the press below happens while it is still in
        // flight.
        auto first = c.submitting();
        QCOMPARE(c.button()->look(), Look::Loading);
        QVERIFY(c.busy());
        // A second press while the first is in flight is ignored.
        wait(c.submitting());
        wait(std::move(first));
        QCOMPARE(c.button()->look(), Look::Success);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(snacks.shown,
            (QList<QPair<QString, QString>> {
                { "success", "Thank you! You will be notified if it is accepted" } }));
        // One document, even though there were two presses.
        QCOMPARE(proposals(), 1);
        const firebase::QuerySnapshot all = wait(admin().collection("cleanings").get());
        const auto doc = all.docs().first();
        QCOMPARE(doc.get("russian").toString(), QStringLiteral("  "));
        // Still busy until the button is idle again; the texts stay.
        QVERIFY(c.busy());
        c.button()->setResetDelay(1); // restarts the return to idle
        QTRY_VERIFY(!c.busy());
        QCOMPARE(c.button()->look(), Look::Idle);
        QCOMPARE(c.russianText(), QStringLiteral("  "));
    }

    void refusedProposalKeepsTheForm()
    {
        // The write is refused, so the look turns to Error, no submitted signal fires and no snack
        // bar is shown.
        refuseCleanings = true;
        SnackBars snacks;
        CleaningController c;
        // As in acceptedProposal, the Error look is held until it has been checked.
        c.button()->setResetDelay(kHeld);
        QSignalSpy submitted(&c, &CleaningController::submitted);
        c.setRussianText("вода");
        c.setChechenText("хи");
        wait(c.submitting());
        QCOMPARE(c.button()->look(), Look::Error);
        QCOMPARE(submitted.count(), 0);
        QVERIFY(snacks.shown.isEmpty());
        c.button()->setResetDelay(1);
        QTRY_VERIFY(!c.busy());
        QCOMPARE(c.button()->look(), Look::Idle);
        // The refused form keeps its texts so the user can send them again.
        QCOMPARE(c.russianText(), QStringLiteral("вода"));
        QCOMPARE(proposals(), 0);
    }
};

// No window is needed: the controller is tested without QML.
QTEST_GUILESS_MAIN(CleaningControllerTest)
#include "cleaning_controller_test.moc"
