// URL launching (only web and mail addresses; share text kept as typed) and the preference store
// (values kept across reopening; an unreadable existing file is never overwritten, a damaged one is
// kept aside).
#include <plugins/launcher.h>
#include <plugins/preferences.h>
#include <support/wait_task.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace norvind::plugins;

using norvind::testing::wait;

class LauncherPreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyWebAndMailAddressesAreLaunched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("launched");
        QTest::newRow("https") << "https://norvind.app" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("mailto") << "mailto:support@norvind.app" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "steam://run/1" << false;
        QTest::newRow("no scheme") << "norvind.app" << false;
    }
    void onlyWebAndMailAddressesAreLaunched()
    {
        QFETCH(QString, url);
        QFETCH(bool, launched);
        int opened = 0;
        UrlLauncher::setOpener([&](const QUrl &) { return ++opened, true; });
        QCOMPARE(UrlLauncher::canLaunch(QUrl(url)), launched);
        QCOMPARE(wait(UrlLauncher::launch(QUrl(url))), launched);
        QCOMPARE(opened, launched ? 1 : 0);
        UrlLauncher::setOpener({});
    }

    void shareTextArrivesAsTyped()
    {
        QUrl sent;
        UrlLauncher::setOpener([&](const QUrl &u) { return sent = u, true; });
        const QString text = QStringLiteral("50%20 off + нана & more");
        QVERIFY(wait(ShareSheet::shareText(text)));
        QCOMPARE(sent.scheme(), QStringLiteral("mailto"));
        QCOMPARE(QUrlQuery(sent).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text);
        UrlLauncher::setOpener({});
    }

    void preferencesSurviveReopening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs/preferences.json"));
        {
            PreferenceStore s(path);
            QVERIFY(s.setString(QStringLiteral("locale"), QStringLiteral("fr")));
            QVERIFY(s.setBool(QStringLiteral("dailyAlar"), true));
        }
        PreferenceStore s(path);
        QCOMPARE(s.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("fr")));
        QCOMPARE(s.getBool(QStringLiteral("dailyAlar")), std::optional<bool>(true));
        // A value of the other kind reads as absent.
        QCOMPARE(s.getBool(QStringLiteral("locale")), std::nullopt);
    }

    // A damaged file is kept beside the store before it starts afresh, not replaced by the first write.
    void damagedFileIsKeptAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"locale\": ");
        f.close();
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("^The preferences in .* are unreadable; starting afresh, the damaged file "
                               "kept as .*/preferences\\.json\\.damaged-\\d{8}T\\d{6}Z\\.$"));
        PreferenceStore s(path);
        QVERIFY(!s.containsKey(QStringLiteral("locale")));
        QVERIFY(s.setString(QStringLiteral("locale"), QStringLiteral("fr")));
        const QFileInfoList kept
            = QDir(dir.path()).entryInfoList({ QStringLiteral("preferences.json.damaged-*") });
        QCOMPARE(kept.size(), 1);
        QFile copy(kept.first().filePath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("{\"locale\": "));
        QCOMPARE(PreferenceStore(path).getString(QStringLiteral("locale")),
            std::optional<QString>(QStringLiteral("fr")));
    }

    void unreadableFileIsNotOverwritten()
    {
        QTemporaryDir dir;
        // A folder where the file should be: it exists but cannot be read as a file.
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        QVERIFY(QDir().mkpath(path));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PreferenceStore { path });
    }
};

QTEST_GUILESS_MAIN(LauncherPreferencesTest)
#include "launcher_preferences_test.moc"
