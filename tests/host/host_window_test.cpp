// The host windows on this machine: DPI scaling of the requested placement, showing after the first
// frame, the loop ending on close, failed starts, plug-in order, font and colour-scheme changes.
#include "host_window.h"
#include "native_plugins.h"
#include "win32_window.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace norvind::host;
namespace p = norvind::host::platform;

namespace {

norvind::engine::ProjectDescription testProject(const QString &library = QStringLiteral(NORVIND_TEST_APP))
{
    norvind::engine::ProjectDescription project;
    project.assetsPath = QStringLiteral(".");
    project.appLibraryPath = library;
    return project;
}

bool anyTopLevelVisible()
{
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            return true;
    return false;
}

const QString kTitle = QStringLiteral("Норвинд");

} // namespace

class HostWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fontsHome_.isValid());
        QVERIFY(QDir(fontsHome_.path()).mkpath(QStringLiteral("fonts")));
        // The layer watches the user's font folder from its first window on.
        qputenv("XDG_DATA_HOME", fontsHome_.path().toUtf8());
        qunsetenv("NORVIND_COLOR_SCHEME");
    }

    void cleanup()
    {
        p::setMonitorDpiOverride({});
        qunsetenv("NORVIND_TEST_APP_MODE");
        qunsetenv("NORVIND_COLOR_SCHEME");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void placementIsScaledByMonitorDpi_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96 DPI") << 96 << QRect(10, 10, 1280, 720);
        QTest::newRow("144 DPI") << 144 << QRect(15, 15, 1920, 1080);
        QTest::newRow("120 DPI, 12.5 truncated") << 120 << QRect(12, 12, 1600, 900);
    }

    void placementIsScaledByMonitorDpi()
    {
        QFETCH(int, dpi);
        QFETCH(QRect, expected);
        QPoint askedAt(-1, -1);
        p::setMonitorDpiOverride([&](const QPoint &point) {
            askedAt = point;
            return dpi;
        });
        Win32Window window;
        QVERIFY(window.OpenWindow(kTitle, QPoint(10, 10), QSize(1280, 720)));
        QCOMPARE(askedAt, QPoint(10, 10)); // the unscaled origin picks the monitor
        QCOMPARE(window.GetHandle()->geometry(), expected);
        QCOMPARE(window.ClientBounds(), QRect(QPoint(0, 0), expected.size()));
        QCOMPARE(window.GetHandle()->title(), kTitle);
        QVERIFY(!window.GetHandle()->isVisible());
    }

    void dpiChangeMovesToSuggestedRectangle()
    {
        Win32Window window;
        QVERIFY(window.OpenWindow(kTitle, QPoint(10, 10), QSize(640, 480)));
        const QRect suggested(40, 50, 960, 720);
        p::sendMessage(window.GetHandle(), p::msg::kDpiChanged, 144, reinterpret_cast<p::LParam>(&suggested));
        QCOMPARE(window.GetHandle()->geometry(), suggested);
    }

    void windowShowsOnlyAfterFirstFrame()
    {
        qputenv("NORVIND_TEST_APP_MODE", "wait");
        HostWindow window(testProject());
        QVERIFY(window.OpenWindow(kTitle, QPoint(10, 10), QSize(1280, 720)));
        QWindow *top = window.GetHandle();
        norvind::engine::Engine *engine = window.controller()->engine();
        QCOMPARE(window.controller()->view()->parent(), top); // embedded as the content
        QCOMPARE(window.controller()->view()->geometry(), QRect(QPoint(0, 0), top->geometry().size()));

        bool rootMountedWhenShown = false;
        connect(top, &QWindow::visibleChanged, this,
            [&](bool visible) { rootMountedWhenShown = visible && engine->rootMounted(); });
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!top->isVisible()); // the application has drawn nothing yet

        QTemporaryDir dir;
        QFile qml(dir.filePath(QStringLiteral("Root.qml")));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nRectangle { color: \"green\" }\n");
        qml.close();
        QVERIFY(engine->mountRoot(QUrl::fromLocalFile(qml.fileName())));
        QTRY_VERIFY(top->isVisible());
        QVERIFY(rootMountedWhenShown);

        // The content follows the window's size.
        top->resize(800, 600);
        QTRY_COMPARE(window.controller()->view()->geometry(), QRect(0, 0, 800, 600));
    }

    void closingTheWindowEndsTheLoopWithZero()
    {
        HostWindow window(testProject());
        QVERIFY(window.OpenWindow(kTitle, QPoint(10, 10), QSize(1280, 720)));
        window.SetQuitWhenClosed(true);
        QWindow *top = window.GetHandle();
        QTRY_VERIFY(top->isVisible());
        QMetaObject::invokeMethod(top, &QWindow::close, Qt::QueuedConnection);
        QCOMPARE(p::runMessageLoop(), 0);
        // The controller went with the window, before the window object.
        QVERIFY(!window.controller());
        QVERIFY(!window.GetHandle());
        QVERIFY(!p::isWindow(top));
    }

    void engineThatCannotStartOpensNothing()
    {
        HostWindow window(testProject(QStringLiteral("/nonexistent/app.so")));
        QVERIFY(!window.OpenWindow(kTitle, QPoint(10, 10), QSize(1280, 720)));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!anyTopLevelVisible());
    }

    void failedStartShowsNothing_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("line");
        QTest::newRow("during the entry point") << QByteArray(
            "fail-now") << false << QStringLiteral("Start-up failed at the test step: it fails at once");
        QTest::newRow("from the loop") << QByteArray("fail-later") << true
                                       << QStringLiteral("Start-up failed at the test step: it fails later");
    }

    void failedStartShowsNothing()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, opens);
        QFETCH(QString, line);
        qputenv("NORVIND_TEST_APP_MODE", mode);
        HostWindow window(testProject());
        QCOMPARE(window.OpenWindow(kTitle, QPoint(10, 10), QSize(1280, 720)), opens);
        if (opens) {
            window.SetQuitWhenClosed(true);
            QCOMPARE(p::runMessageLoop(), HostWindow::kStartupFailureExitCode);
        }
        QCOMPARE(window.startupFailure(), line);
        QVERIFY(!anyTopLevelVisible());
    }

    void pluginsRegisterInTheirOrder()
    {
        HostWindow window(testProject());
        QVERIFY(window.OpenWindow(kTitle, QPoint(10, 10), QSize(1280, 720)));
        const QStringList expected = { QStringLiteral("AppLinkPlugin"), QStringLiteral("AudioPlayerPlugin"),
            QStringLiteral("CloudFirestoreBridge"), QStringLiteral("ConnectivityPlugin"),
            QStringLiteral("FirebaseAuthBridge"), QStringLiteral("FirebaseCoreBridge"),
            QStringLiteral("FirebaseStorageBridge"), QStringLiteral("NativeWebViewPlugin"),
            QStringLiteral("PermissionPlugin"), QStringLiteral("SharePlugin"),
            QStringLiteral("UrlLauncherPlugin") };
        QCOMPARE(window.controller()->engine()->registeredPlugins(), expected);
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(sorted, expected); // the order is the identifiers' alphabetical order
    }

    void fontChangeReloadsEngineFonts()
    {
        HostWindow window(testProject());
        QVERIFY(window.OpenWindow(kTitle, QPoint(10, 10), QSize(1280, 720)));
        // A font the application loaded itself.
        const int appFont = QFontDatabase::addApplicationFont(QStringLiteral(NORVIND_TEST_FONT));
        QVERIFY(appFont >= 0);
        const QStringList appFamilies = QFontDatabase::applicationFontFamilies(appFont);
        QSignalSpy reloaded(window.controller()->engine(), &norvind::engine::Engine::systemFontsReloaded);
        p::sendMessage(window.GetHandle(), p::msg::kFontChange, 0, 0);
        QCOMPARE(reloaded.count(), 1);
        // Reloading the system's fonts keeps the application's own.
        QCOMPARE(QFontDatabase::applicationFontFamilies(appFont), appFamilies);
        QVERIFY(QFontDatabase::removeApplicationFont(appFont));

        // Installing a font in the user's font folder is such a change.
        QFile font(QDir(fontsHome_.path()).filePath(QStringLiteral("fonts/added.ttf")));
        QVERIFY(font.open(QIODevice::WriteOnly));
        font.close();
        QTRY_VERIFY(reloaded.count() >= 2);
    }

    void colourSchemeChangeSwitchesTitleBar()
    {
        const QPalette original = QGuiApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(20, 20, 20));
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(240, 240, 240));

        QGuiApplication::setPalette(light);
        Win32Window window;
        QVERIFY(window.OpenWindow(kTitle, QPoint(10, 10), QSize(640, 480)));
        QCOMPARE(p::titleBarVariant(window.GetHandle()), QStringLiteral("light"));

        QGuiApplication::setPalette(dark);
        QTRY_COMPARE(p::titleBarVariant(window.GetHandle()), QStringLiteral("dark"));
        QGuiApplication::setPalette(light);
        QTRY_COMPARE(p::titleBarVariant(window.GetHandle()), QStringLiteral("light"));

        // The user's explicit setting wins over the desktop's palette.
        qputenv("NORVIND_COLOR_SCHEME", "dark");
        p::sendMessage(window.GetHandle(), p::msg::kColorSchemeChanged, 0, 0);
        QCOMPARE(p::titleBarVariant(window.GetHandle()), QStringLiteral("dark"));
        QGuiApplication::setPalette(original);
    }

private:
    QTemporaryDir fontsHome_;
};

QTEST_MAIN(HostWindowTest)
#include "host_window_test.moc"
