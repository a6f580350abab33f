// The new-post form's sending against the embedded store with the community's rules: an empty
// text, a text of spaces sent unchanged, one question per success, and a refused write.
#include "app/forum/forum_test_setup.h"

#include "forum/widgets/submit_post_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvind;
using app::SubmitPostController;
using Look = app::SubmitPostController::SendLook;
using testing::ForumWorld;
using testing::wait;

class SubmitPostControllerTest : public QObject {
    Q_OBJECT

    static int postsWith(const QString &content)
    {
        int n = 0;
        const auto posts = wait(ForumWorld::admin().collection("questions/chechen/hattarsh").get());
        for (const auto &doc : posts.docs())
            n += doc.get("content").toString() == content ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void cleanupTestCase() { testing::releaseStore(); }

    void sending()
    {
        ForumWorld world;
        world.signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
        SubmitPostController form;
        QSignalSpy closing(&form, &SubmitPostController::closeRequested);
        QSignalSpy changes(&form, &SubmitPostController::changed);
        wait(form.sendText(QString()));
        QCOMPARE(changes.size(), 0); // an empty field: nothing at all

        auto sending = form.sendText(QStringLiteral("   "));
        QCOMPARE(form.sendLook(), Look::Loading);
        wait(form.sendText(QStringLiteral("second"))); // busy
        wait(std::move(sending));
        QCOMPARE(form.sendLook(), Look::Success);
        QCOMPARE(postsWith(QStringLiteral("   ")), 1);
        QCOMPARE(postsWith(QStringLiteral("second")), 0);
        QVERIFY(closing.wait(SubmitPostController::kCloseDelayMs + 1000));
        QVERIFY(form.busy()); // until the sheet is gone
    }

    void aRefusedQuestion()
    {
        ForumWorld world; // signed out: the rules refuse the post
        SubmitPostController form;
        QSignalSpy closing(&form, &SubmitPostController::closeRequested);
        wait(form.sendText(QStringLiteral("refused")));
        QCOMPARE(form.sendLook(), Look::Error);
        QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), SubmitPostController::kResetDelayMs + 30000);
        QCOMPARE(form.sendLook(), Look::Idle);
        QCOMPARE(closing.size(), 0);
        QCOMPARE(postsWith(QStringLiteral("refused")), 0);
    }
};

QTEST_GUILESS_MAIN(SubmitPostControllerTest)
#include "submit_post_controller_test.moc"
