// The send button's looks: a press moves nothing; success and error go back to idle after the
// delay; a new start cancels a pending return.
#include "ui/send_button_controller.h"

#include <QSignalSpy>
#include <QTest>

using norvind::app::SendButtonController;
using Look = SendButtonController::Look;

class SendButtonControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looks_data()
    {
        QTest::addColumn<bool>("succeed");
        QTest::newRow("success") << true;
        QTest::newRow("error") << false;
    }
    void looks()
    {
        QFETCH(bool, succeed);
        SendButtonController c;
        c.setResetDelay(50);
        QCOMPARE(c.look(), Look::Idle);
        c.start();
        QCOMPARE(c.look(), Look::Loading);
        QSignalSpy idle(&c, &SendButtonController::returnedToIdle);
        succeed ? c.success() : c.error();
        QCOMPARE(c.look(), succeed ? Look::Success : Look::Error);
        QVERIFY(idle.wait(1000));
        QCOMPARE(c.look(), Look::Idle);
    }

    void startCancelsTheReturn()
    {
        SendButtonController c;
        c.setResetDelay(30);
        c.error();
        c.start();
        // A later return, with a longer delay: once it is back, the cancelled one would have been.
        SendButtonController later;
        later.setResetDelay(100);
        QSignalSpy laterIdle(&later, &SendButtonController::returnedToIdle);
        later.error();
        QVERIFY(laterIdle.wait(10000));
        QCOMPARE(c.look(), Look::Loading);
    }
};

QTEST_GUILESS_MAIN(SendButtonControllerTest)
#include "send_button_controller_test.moc"
