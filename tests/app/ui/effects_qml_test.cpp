// The shared effects: a press bounce runs its action once, after its delay, however often it is
// tapped meanwhile; a shake ends where it started.
#include "support/view_scene.h"

#include <QSignalSpy>
#include <QTest>

using norvind::testing::createScene;

// Each slot builds its own QQmlEngine and scene, so no effect state carries over from one test to
// the next.
class EffectsQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aBounceRunsItsActionOnceAfterItsDelay()
    {
        QQmlEngine engine;
        auto bounce = createScene(engine, "import Norvind.Ui\nPressBounce { width: 100; height: 100 }");
        QVERIFY(bounce);
        QSignalSpy activated(bounce.get(), SIGNAL(activated()));
        QElapsedTimer clock;
        clock.start();
        // The first tap starts the bounce and sets running at once. The second tap comes right
        // after it, and the third 30 ms later while the bounce still runs. The spy must still see
        // a single activation.
        QMetaObject::invokeMethod(bounce.get(), "trigger");
        QVERIFY(bounce->property("running").toBool());
        QMetaObject::invokeMethod(bounce.get(), "trigger");
        QTest::qWait(30);
        QMetaObject::invokeMethod(bounce.get(), "trigger");
        QVERIFY(activated.wait(1000));
        // The clock started before the first tap, so this only shows that at least 100 ms passed
        // between the first tap and the activation.
        QVERIFY(clock.elapsed() >= 100);
        QTRY_VERIFY(!bounce->property("running").toBool());
        // The extra 150 ms gives any late activation from the second or third tap time to arrive
        // before the count is checked.
        QTest::qWait(150);
        QCOMPARE(activated.count(), 1);
        // Once it has settled, the next tap bounces again.
        QMetaObject::invokeMethod(bounce.get(), "trigger");
        // QTRY_COMPARE polls, so the second activation may take as long as the delay does.
        QTRY_COMPARE(activated.count(), 2);
    }

    void aDisabledBounceDoesNothing()
    {
        QQmlEngine engine;
        auto bounce = createScene(engine, "import Norvind.Ui\nPressBounce { enabled: false }");
        QVERIFY(bounce);
        QSignalSpy activated(bounce.get(), SIGNAL(activated()));
        QMetaObject::invokeMethod(bounce.get(), "trigger");
        // 200 ms is twice the minimum delay checked above, so a disabled bounce that still fired
        // would have fired by now.
        QTest::qWait(200);
        QCOMPARE(activated.count(), 0);
    }

    void aShakeEndsWhereItStarted()
    {
        QQmlEngine engine;
        auto shaker = createScene(engine,
            "import QtQuick\nimport Norvind.Ui\nShake { duration: 120; Rectangle { objectName: \"inner\"; "
            "width: 10; height: 10 } }");
        QVERIFY(shaker);
        QMetaObject::invokeMethod(shaker.get(), "shake");
        // running is already true when shake returns, so the animation starts synchronously.
        QVERIFY(shaker->property("running").toBool());
        QTRY_VERIFY(!shaker->property("running").toBool());
        auto *inner = shaker->findChild<QQuickItem *>(QStringLiteral("inner"));
        QVERIFY(inner);
        // The inner rectangle's origin maps to (0,0) in the shaker's coordinates, which means no
        // offset is left once the animation has ended.
        QCOMPARE(inner->mapToItem(qobject_cast<QQuickItem *>(shaker.get()), QPointF(0, 0)), QPointF(0, 0));
    }
};

QTEST_MAIN(EffectsQmlTest)
#include "effects_qml_test.moc"
