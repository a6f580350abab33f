// The splash's steps: it waits for both the load and the minimum time, replaces the gate by "/tab"
// once, tells of a failed load, and does nothing once it is gone.
#include "routes/app_router.h"
#include "splash/splash_controller.h"
#include "utils/globals.h"

#include <toolkit/localization.h>

#include <QTest>
#include <qcoro/qcorosignal.h>

using namespace norvind;
using app::SplashController;

// A one-shot gate that lets a test decide when an awaited step finishes. Once released it stays
// open, so a later wait returns at once instead of hanging for a signal that will not come again.
class Latch : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release()
    {
        open = true;
        Q_EMIT opened();
    }
    // Checking `open` first matters. A coroutine that starts waiting after release() has already
    // emitted would otherwise wait forever, because the signal is not replayed.
    QCoro::Task<> wait()
    {
        if (!open)
            co_await qCoro(this, &Latch::opened);
    }
Q_SIGNALS:
    void opened();
};

class SplashTest : public QObject {
    Q_OBJECT
    Latch load, delay;
    // These two flags decide what the fake loader gives back once its latch opens. init resets
    // them, so a row that sets them does not carry over into the next test.
    bool loadResult = true;
    bool loadThrows = false;

private Q_SLOTS:
    void init()
    {
        // Both latches are shut again before each test. As members of the test object, they would
        // otherwise keep their state from the previous test.
        load.open = delay.open = false;
        loadResult = true;
        loadThrows = false;
        // The loader and the delay become coroutines gated on the two latches, so each test
        // chooses which one finishes first. The flags are read only after `load` opens, so a test
        // can still set them after init has run.
        SplashController::setLoader([this]() -> QCoro::Task<bool> {
            co_await load.wait();
            if (loadThrows)
                throw std::runtime_error("boom");
            co_return loadResult;
        });
        SplashController::setDelay([this]() -> QCoro::Task<> { co_await delay.wait(); });
        // Each test starts at "/" with the messenger mounted and no bar showing. This way a
        // location or snack bar left by an earlier test cannot make a check pass.
        app::goRouter().go("/");
        app::Globals::instance().scaffoldMessengerKey()->setMounted(true);
        app::Globals::instance().scaffoldMessengerKey()->hideCurrent();
    }

    void minimumIsOneAndAHalfSeconds() { QCOMPARE(app::kSplashMinimum.count(), 1500); }

    void waitsForBoth_data()
    {
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("quick load waits for the minimum") << true;
        QTest::newRow("slow load outlasts the minimum") << false;
    }
    void waitsForBoth()
    {
        QFETCH(bool, loadFirst);
        SplashController splash;
        splash.start();
        (loadFirst ? load : delay).release();
        // One round of event processing lets any resumed coroutine run. The location must still be
        // "/" because only one of the two gates is open.
        QCoreApplication::processEvents();
        QCOMPARE(app::goRouter().location(), QString("/"));
        QVERIFY(!splash.navigated());
        (loadFirst ? delay : load).release();
        QTRY_COMPARE(app::goRouter().location(), QString("/tab"));
        // A depth of 1 at "/tab" shows the gate was replaced rather than pushed onto. A successful
        // load also leaves no bar visible.
        QCOMPARE(app::goRouter().depth(), 1);
        QVERIFY(!app::Globals::instance().scaffoldMessengerKey()->visible());
    }

    void failedLoadTellsOfNoConnection_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("load reports failure") << false;
        QTest::newRow("load raises") << true;
    }
    // Both rows must still end on "/tab". A false result and a thrown exception are handled alike,
    // with an error bar carrying the localized "noInternetConnection" text.
    void failedLoadTellsOfNoConnection()
    {
        QFETCH(bool, throws);
        loadResult = false;
        loadThrows = throws;
        SplashController splash;
        splash.start();
        load.release();
        delay.release();
        QTRY_COMPARE(app::goRouter().location(), QString("/tab"));
        auto *host = app::Globals::instance().scaffoldMessengerKey();
        QVERIFY(host->visible());
        QCOMPARE(host->kind(), toolkit::SnackBarHost::Kind::Error);
        QCOMPARE(host->message(), toolkit::tr("noInternetConnection"));
    }

    // The delay finishes while the splash lives, then the splash is deleted before the load
    // finishes. The 50 ms wait gives any resumed coroutine time to run, and the location staying
    // at "/" shows it did not navigate.
    void goneSplashDoesNotNavigate()
    {
        auto *splash = new SplashController;
        splash->start();
        delay.release();
        delete splash;
        load.release();
        QTest::qWait(50);
        QCOMPARE(app::goRouter().location(), QString("/"));
    }

    // start() is called twice. After the first navigation the test goes back to "/" and waits, so
    // a second pending navigation from the duplicate start would show up as a move back to "/tab".
    void navigatesOnce()
    {
        SplashController splash;
        splash.start();
        splash.start();
        load.release();
        delay.release();
        QTRY_VERIFY(splash.navigated());
        app::goRouter().go("/");
        QTest::qWait(20);
        QCOMPARE(app::goRouter().location(), QString("/"));
    }
};

QTEST_MAIN(SplashTest)
#include "splash_test.moc"
