// The native plug-ins' answers on their channels, registered with a running engine.
#include "native_plugins.h"

#include <engine/engine.h>
#include <firebase/firebase_app.h>
#include <plugins/connectivity.h>
#include <plugins/native/method_channel.h>
#include <plugins/native/registrations.h>

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace norvind;
namespace ch = norvind::plugins::native::channel;

// Receives the addresses the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class NativePluginsTest : public QObject {
    Q_OBJECT

    bool backendLoadedAtRegistration_ = true;

    struct Answer {
        bool ok = false;
        QVariant result;
        QString error;
    };

    Answer call(const QString &channel, const QString &method, const QVariantMap &arguments = {})
    {
        return callRaw(channel, plugins::native::encodeMethodCall(method, arguments));
    }

    Answer callRaw(const QString &channel, const QByteArray &message)
    {
        std::optional<std::optional<QByteArray>> reply;
        engine_->sendMessage(channel, message, [&reply](std::optional<QByteArray> bytes) { reply = bytes; });
        if (!QTest::qWaitFor([&] { return reply.has_value(); }, 20000) || !*reply)
            return { false, {}, QStringLiteral("no reply") };
        const QVariantMap map = engine::decodeMessage(**reply).value_or(QVariant()).toMap();
        if (map.contains(QStringLiteral("error")))
            return { false, {}, map.value(QStringLiteral("error")).toString() };
        return { true, map.value(QStringLiteral("result")), {} };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dataFolder_.isValid());
        engine_ = std::make_unique<engine::Engine>(engine::ProjectDescription {});
        QVERIFY(engine_->start(100, 100));
        host::RegisterNativePlugins(engine_.get());
        backendLoadedAtRegistration_ = QNetworkInformation::instance() != nullptr;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &sink_, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        engine_.reset();
    }

    void answers_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QVariant>("result");
        auto url = [](const char *u) {
            return QVariantMap { { QStringLiteral("url"), QString::fromUtf8(u) } };
        };
        QTest::newRow("https can be launched")
            << ch::kUrlLauncher << "canLaunch" << url("https://example.org/a") << QString() << QVariant(true);
        QTest::newRow("mailto can be launched")
            << ch::kUrlLauncher << "canLaunch" << url("mailto:a@example.org") << QString() << QVariant(true);
        QTest::newRow("file cannot be launched")
            << ch::kUrlLauncher << "canLaunch" << url("file:///etc/passwd") << QString() << QVariant(false);
        QTest::newRow("file launch refused")
            << ch::kUrlLauncher << "launch" << url("file:///etc/passwd") << "unsupported-url" << QVariant();
        QTest::newRow("custom scheme launch refused")
            << ch::kUrlLauncher << "launch" << url("ssh://host") << "unsupported-url" << QVariant();
        QTest::newRow("no initial link")
            << ch::kDeepLinks << "getInitialLink" << QVariantMap() << QString() << QVariant();
        QTest::newRow("no web view here")
            << ch::kWebView << "isAvailable" << QVariantMap() << QString() << QVariant(false);
        QTest::newRow("web view refused")
            << ch::kWebView << "loadUrl" << url("https://example.org") << "unavailable" << QVariant();
        QTest::newRow("camera granted")
            << ch::kPermissions << "checkPermissionStatus"
            << QVariantMap { { QStringLiteral("permission"), QStringLiteral("camera") } } << QString()
            << QVariant(QStringLiteral("granted"));
        QTest::newRow("unknown permission")
            << ch::kPermissions << "checkPermissionStatus"
            << QVariantMap { { QStringLiteral("permission"), QStringLiteral("telepathy") } }
            << "invalid-argument" << QVariant();
        QTest::newRow("files cannot be shared")
            << ch::kShare << "shareFiles" << QVariantMap() << "unavailable" << QVariant();
        QTest::newRow("nothing to share")
            << ch::kShare << "share" << QVariantMap() << "invalid-argument" << QVariant();
        QTest::newRow("unknown player") << ch::kAudioPlayback << "getDuration"
                                        << QVariantMap { { QStringLiteral("playerId"), QStringLiteral("x") } }
                                        << "not-found" << QVariant();
        QTest::newRow("no identity service")
            << ch::kAuth << "currentUser" << QVariantMap() << "unavailable" << QVariant();
        QTest::newRow("unknown method")
            << ch::kConnectivity << "teleport" << QVariantMap() << "unimplemented" << QVariant();
    }

    void answers()
    {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, error);
        QFETCH(QVariant, result);
        const Answer answer = call(channel, method, arguments);
        QCOMPARE(answer.error, error);
        QCOMPARE(answer.ok, error.isEmpty());
        if (answer.ok)
            QCOMPARE(answer.result, result);
    }

    void requestThatIsNoMethodCallIsRefused()
    {
        QCOMPARE(callRaw(ch::kShare, QByteArray("junk")).error, QStringLiteral("bad-request"));
    }

    void launchAndShareGoToTheDesktop()
    {
        sink_.opened.clear();
        QCOMPARE(call(ch::kUrlLauncher, QStringLiteral("launch"),
                     { { QStringLiteral("url"), QStringLiteral("https://example.org/a") } })
                     .result,
            QVariant(true));
        QCOMPARE(
            call(ch::kShare, QStringLiteral("share"), { { QStringLiteral("text"), QStringLiteral("Салам") } })
                .result,
            QVariant(true));
        QCOMPARE(sink_.opened.size(), 2);
        QCOMPARE(sink_.opened[0], QUrl(QStringLiteral("https://example.org/a")));
        QCOMPARE(sink_.opened[1].scheme(), QStringLiteral("mailto"));
        QCOMPARE(QUrlQuery(sink_.opened[1]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
            QStringLiteral("Салам"));
    }

    void audioPlayerLifecycle()
    {
        const QVariantMap id { { QStringLiteral("playerId"), QStringLiteral("p1") } };
        const Answer created = call(ch::kAudioPlayback, QStringLiteral("create"), id);
        if (created.error == QStringLiteral("unavailable"))
            QSKIP("GStreamer's playback elements are not installed");
        QVERIFY(created.ok);
        QCOMPARE(
            call(ch::kAudioPlayback, QStringLiteral("getCurrentPosition"), id).result, QVariant(qint64(0)));
        QVariantMap mode = id;
        mode.insert(QStringLiteral("releaseMode"), QStringLiteral("loop"));
        QVERIFY(call(ch::kAudioPlayback, QStringLiteral("setReleaseMode"), mode).ok);
        mode.insert(QStringLiteral("releaseMode"), QStringLiteral("bounce"));
        QCOMPARE(call(ch::kAudioPlayback, QStringLiteral("setReleaseMode"), mode).error,
            QStringLiteral("invalid-argument"));
        QVERIFY(call(ch::kAudioPlayback, QStringLiteral("dispose"), id).ok);
        QCOMPARE(call(ch::kAudioPlayback, QStringLiteral("resume"), id).error, QStringLiteral("not-found"));
    }

    // The connectivity backend is not loaded on the way to the first frame; the first check loads it.
    void connectivityBackendWaitsForFirstFrameOrCheck()
    {
        QVERIFY(!backendLoadedAtRegistration_);
        const Answer answer = call(ch::kConnectivity, QStringLiteral("check"));
        if (QNetworkInformation::availableBackends().isEmpty()) {
            QCOMPARE(answer.error, QStringLiteral("unavailable"));
        } else {
            QVERIFY(QNetworkInformation::instance());
            QVERIFY(answer.ok);
        }
    }

    void connectivityTypes_data()
    {
        using R = QNetworkInformation::Reachability;
        using M = QNetworkInformation::TransportMedium;
        QTest::addColumn<R>("reachability");
        QTest::addColumn<M>("medium");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("disconnected") << R::Disconnected << M::WiFi << QStringList { QStringLiteral("none") };
        QTest::newRow("wifi") << R::Online << M::WiFi << QStringList { QStringLiteral("wifi") };
        QTest::newRow("ethernet") << R::Site << M::Ethernet << QStringList { QStringLiteral("ethernet") };
        QTest::newRow("cellular") << R::Online << M::Cellular << QStringList { QStringLiteral("mobile") };
        QTest::newRow("unknown medium")
            << R::Unknown << M::Unknown << QStringList { QStringLiteral("other") };
        // A system that cannot tell whether it is online is not offline.
        QTest::newRow("unknown reachability")
            << R::Unknown << M::WiFi << QStringList { QStringLiteral("wifi") };
        QTest::newRow("local network only")
            << R::Local << M::Ethernet << QStringList { QStringLiteral("ethernet") };
    }

    void connectivityTypes()
    {
        QFETCH(QNetworkInformation::Reachability, reachability);
        QFETCH(QNetworkInformation::TransportMedium, medium);
        QFETCH(QStringList, types);
        QCOMPARE(plugins::connectivityTypes(reachability, medium), types);
        // The check answers with the backend's types, or says it has none.
        const Answer answer = call(ch::kConnectivity, QStringLiteral("check"));
        QVERIFY2(answer.ok ? answer.result.toStringList().size() == 1
                           : answer.error == QStringLiteral("unavailable"),
            qPrintable(answer.error));
    }

    void firebaseBridgesServeTheEmbeddedServices()
    {
        // Before the app is set up.
        QCOMPARE(call(ch::kCore, QStringLiteral("app")).error, QStringLiteral("no-app"));
        const QVariantMap path { { QStringLiteral("path"), QStringLiteral("probe/doc") } };
        QCOMPARE(call(ch::kDocumentStore, QStringLiteral("get"), path).error, QStringLiteral("unavailable"));
        QCOMPARE(
            call(ch::kStorage, QStringLiteral("getDownloadURL"), path).error, QStringLiteral("unavailable"));

        QVariantMap options { { QStringLiteral("projectId"), QStringLiteral("norvind-test") },
            { QStringLiteral("databaseURL"), QStringLiteral("ftp://example.org") } };
        QCOMPARE(call(ch::kCore, QStringLiteral("initializeApp"), { { QStringLiteral("options"), options } })
                     .error,
            QStringLiteral("unknown")); // an address that selects no implementation

        firebase::FirebaseApp::setDataFolderOverride(dataFolder_.path());
        options.insert(QStringLiteral("databaseURL"), QStringLiteral("file:store"));
        const Answer init
            = call(ch::kCore, QStringLiteral("initializeApp"), { { QStringLiteral("options"), options } });
        QVERIFY2(init.ok, qPrintable(init.error));
        QCOMPARE(init.result.toMap().value(QStringLiteral("embedded")), QVariant(true));
        QCOMPARE(call(ch::kCore, QStringLiteral("app")).result.toMap().value(QStringLiteral("projectId")),
            QVariant(QStringLiteral("norvind-test")));

        // Now the store and the bucket answer for themselves.
        QVERIFY(call(ch::kDocumentStore, QStringLiteral("get"), path).error != QStringLiteral("unavailable"));
        QCOMPARE(call(ch::kStorage, QStringLiteral("getDownloadURL"), path).error,
            QStringLiteral("object-not-found"));
    }

private:
    QTemporaryDir dataFolder_;
    std::unique_ptr<engine::Engine> engine_;
    UrlSink sink_;
};

QTEST_MAIN(NativePluginsTest)
#include "native_plugins_test.moc"
