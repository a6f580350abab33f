// The start-up sequence: each failing step stops it before the root is mounted, naming the step;
// the guarded platform registrations; the Escape key's action.
#include "base/app_main.h"
#include "core/env.h"
#include "routes/app_router.h"
#include "utils/globals.h"

#include <engine/engine.h>
#include <firebase/firebase_app.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace norvind;

namespace {

// Runs the start-up against an asset folder; returns the failure ("" when it got through).
QString runStartup(const QString &assets, bool *mounted = nullptr)
{
    app::Env::resetForTests();
    engine::ProjectDescription p;
    p.assetsPath = assets;
    p.appLibraryPath = QDir(assets).filePath("../app.so");
    engine::Engine e(p);
    if (!e.start(400, 300))
        return "engine did not start";
    QString failure;
    bool done = false;
    [](engine::Engine *e, QString *failure, bool *done) -> QCoro::Task<> {
        try {
            co_await app::appMain(e);
        } catch (const app::StartupError &err) {
            *failure = QStringLiteral("%1: %2").arg(err.step(), QString::fromUtf8(err.what()));
        }
        *done = true;
    }(&e, &failure, &done);
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return "start-up did not finish";
    if (mounted)
        *mounted = e.rootMounted();
    return failure;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void failingStepStopsStartup_data()
    {
        QTest::addColumn<QByteArray>("env"); // "-" for no file
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no .env") << QByteArray("-") << "loading .env"
                                 << "does not exist";
        QTest::newRow("empty .env") << QByteArray("  \n") << "loading .env"
                                    << "is empty";
        QTest::newRow("no url") << QByteArray("SUPABASE_ANON_KEY=k\n") << "initialising Supabase"
                                << "SUPABASE_URL";
        QTest::newRow("no anon key") << QByteArray("SUPABASE_URL=file:x.sqlite3\n") << "initialising Supabase"
                                     << "SUPABASE_ANON_KEY";
    }
    void failingStepStopsStartup()
    {
        QFETCH(QByteArray, env);
        QFETCH(QString, step);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString assets = dir.filePath("bundle");
        QDir().mkpath(assets);
        if (env != "-")
            writeFile(QDir(assets).filePath(".env"), env);
        bool mounted = true;
        const QString failure = runStartup(assets, &mounted);
        QVERIFY2(failure.startsWith(step + ": "), qPrintable(failure));
        QVERIFY2(failure.contains(cause), qPrintable(failure));
        QVERIFY(!mounted);
    }

    // A damaged dictionary database stops the start-up with the step and the file's problem.
    void damagedDictionaryStopsStartup_data()
    {
        QTest::addColumn<QByteArray>("content"); // "!truncated": the first half of the built database
        QTest::addColumn<QString>("cause"); // a pattern
        QTest::newRow("zero length") << QByteArray() << "holds no table";
        QTest::newRow("garbage") << QByteArray(8192, '\x5a') << "not a database";
        QTest::newRow("truncated") << QByteArray("!truncated") << "truncated|malformed";
    }
    void damagedDictionaryStopsStartup()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        if (content == "!truncated") {
            QFile built(QDir(qEnvironmentVariable("NORVIND_DATA_DIR")).filePath("dictionary.sqlite3"));
            QVERIFY(built.open(QIODevice::ReadOnly));
            content = built.readAll();
            content.truncate(content.size() / 2);
        }
        QTemporaryDir dir;
        const QString assets = dir.filePath("bundle");
        writeFile(
            QDir(assets).filePath(".env"), "SUPABASE_URL=file:dictionary.sqlite3\nSUPABASE_ANON_KEY=k\n");
        writeFile(dir.filePath("dictionary.sqlite3"), content);
        bool mounted = true;
        const QString failure = runStartup(assets, &mounted);
        QVERIFY2(failure.startsWith("initialising Supabase: "), qPrintable(failure));
        QVERIFY2(failure.contains(QRegularExpression(cause)), qPrintable(failure));
        QVERIFY2(failure.contains(dir.filePath("dictionary.sqlite3")), qPrintable(failure));
        QVERIFY(!mounted);
    }

    void envParsing()
    {
        const auto env
            = app::Env::parse("# comment\nA=1\n B = two words \nC=\"quoted\"\nbroken\n=x\nD=a=b\n");
        QCOMPARE(env.value("A"), QStringLiteral("1"));
        QCOMPARE(env.value("B"), QStringLiteral("two words"));
        QCOMPARE(env.value("C"), QStringLiteral("quoted"));
        QCOMPARE(env.value("D"), QStringLiteral("a=b"));
        QVERIFY(!env.contains("broken"));
        QCOMPARE(env.size(), 4);
    }

    void readingEnvBeforeLoadIsAnError()
    {
        app::Env::resetForTests();
        QVERIFY_THROWS_EXCEPTION(std::logic_error, app::Env::get("SUPABASE_URL"));
    }

    void failingRegistrationIsSkippedWithItsLine()
    {
        QStringList ran;
        std::vector<app::PlatformImplementation> impls = {
            { "First", [&] { ran << "First"; } },
            { "Broken", [] { throw std::runtime_error("no device"); } },
            { "Last", [&] { ran << "Last"; } },
        };
        const QStringList lines = app::registerGuarded(impls);
        QCOMPARE(ran, (QStringList { "First", "Last" }));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(),
            QStringLiteral("`Broken` threw an error: no device. The app may not function as "
                           "expected until you remove this plugin from CMakeLists.txt"));
        QCOMPARE(app::platformImplementations().size(), size_t(10));
    }

    void escapePopsOnlyWhenItCan()
    {
        toolkit::Router router(app::appRoutes(), QStringLiteral("/"), QUrl());
        auto *key = app::Globals::instance().navKey();
        key->setCurrentState(nullptr);
        QVERIFY(!app::handleEscape()); // no navigator yet
        key->setCurrentState(&router);
        QVERIFY(!app::handleEscape()); // the first route: nothing to pop
        QCOMPARE(router.depth(), 1);
        router.push(QStringLiteral("/"));
        QVERIFY(app::handleEscape());
        QCOMPARE(router.depth(), 1);
        key->setCurrentState(nullptr);
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
