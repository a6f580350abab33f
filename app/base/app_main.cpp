/*
 * Starts the application on an engine. startMain runs appMain as a coroutine and reports a
 * StartupError to the engine. appMain compiles the root view and start page ahead, then runs the
 * set-up steps in a fixed order: .env, Firebase, fonts on a worker thread, the identity service,
 * Supabase, the persisted state, the locator and localisation. launchApp comes last, then mounts
 * the root. The step string names the current stage, so any exception leaves appMain as a
 * StartupError carrying that name.
 */
#include "base/app_main.h"

#include "authentication/auth.h"
#include "authentication/identity_service.h"
#include "base/providers.h"
#include "base/window_theme.h"
#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "core/asset_bundle.h"
#include "core/backend_wiring.h"
#include "core/env.h"
#include "core/firebase_options.h"
#include "core/locator.h"
#include "core/qml_files.h"
#include "core/supabase_config.h"
#include "routes/app_router.h"
#include "settings/controller/notifications_controller.h"
#include "splash/splash_controller.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "theme/tinted_svg_provider.h"
#include "utils/globals.h"

#include <engine/engine.h>
#include <firebase/firebase_app.h>
#include <plugins/audio_player.h>
#include <plugins/preferences.h>
#include <toolkit/localization.h>
#include <toolkit/persisted_state.h>
#include <toolkit/screen_scaling.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace norvind::app {

namespace {

// The category for the platform plug-in registration warnings.
Q_LOGGING_CATEGORY(lcApp, "norvind.app.base")

constexpr const char *kRootView = "Norvind/Base/Main.qml";

// A function-local static, created on first use, collecting the names registered by the simple
// implementations.
QStringList &registeredImplementations()
{
    static QStringList names;
    return names;
}

// Starts compiling the root view and the start page on the QML loader thread, so that their
// imports and types load while the set-up steps run; mounting the root then finds them ready. The
// components are kept until the root is mounted.
std::vector<std::unique_ptr<QQmlComponent>> compileFirstScreenAhead(QQmlEngine *qml)
{
    // An invalid URL, such as a start page without one, is skipped rather than compiled.
    std::vector<std::unique_ptr<QQmlComponent>> components;
    for (const QUrl &url : { qmlFileUrl(QLatin1String(kRootView)), startPage() }) {
        if (url.isValid())
            components.push_back(std::make_unique<QQmlComponent>(qml, url, QQmlComponent::Asynchronous));
    }
    return components;
}

// A second call on the same engine finds the "tinted" provider already there and adds nothing.
void addImageProviders(QQmlEngine *qml)
{
    if (!qml->imageProvider(QStringLiteral("tinted")))
        qml->addImageProvider(QStringLiteral("tinted"), new TintedSvgProvider);
}

} // namespace

std::vector<PlatformImplementation> platformImplementations()
{
    // Each registerWith appends its own name to registeredImplementations; the name is captured by
    // value.
    auto simple = [](const char *name) {
        return PlatformImplementation { QString::fromLatin1(name),
            [n = QString::fromLatin1(name)] { registeredImplementations() << n; } };
    };
    return {
        simple("DeviceInformation"),
        simple("FilePicking"),
        simple("WebView"),
        simple("KeyboardVisibility"),
        simple("LocalNotifications"),
        simple("PackageInformation"),
        simple("PlatformFolders"),
        simple("ShareSheet"),
        simple("PreferenceStore"),
        simple("UrlLauncher"),
    };
}

// Each registration is guarded on its own, so one that throws is logged and recorded while the
// rest still register; the result is empty when none throws.
QStringList registerGuarded(const std::vector<PlatformImplementation> &impls)
{
    QStringList lines;
    for (const auto &impl : impls) {
        try {
            impl.registerWith();
        } catch (const std::exception &e) {
            const QString line
                = QStringLiteral("`%1` threw an error: %2. The app may not function as expected until "
                                 "you remove this plugin from CMakeLists.txt")
                      .arg(impl.name, QString::fromUtf8(e.what()));
            qCWarning(lcApp).noquote() << line;
            lines << line;
        }
    }
    return lines;
}

void registerPlatformImplementations(engine::Engine *engine)
{
    // The returned lines are dropped here, since each was already logged.
    registerGuarded(platformImplementations());
    // The poem player reaches the audio plug-in over the engine's channels.
    if (engine)
        plugins::AudioChannel::setDefaultChannel(plugins::makeEngineAudioChannel(engine));
}

// Escape pops the root navigator; the result is whatever maybePop reports.
bool handleEscape()
{
    return Globals::instance().navKey()->maybePop();
}

namespace {

// Providers, the image provider, theme, scaling, text family and user-info sources are set before
// the root is mounted, which happens only after appMain's set-up steps.
void launchApp(engine::Engine *engine)
{
    installProviders(Providers::instance());
    addImageProviders(engine->qmlEngine());
    themeFileChooser(engine->qmlEngine());
    const QSizeF size = engine->window()->size();
    // The window's current size is passed as both sizes.
    toolkit::ScreenScaling::instance().update(size, size);
    useTextFamilyForTheApplication();
    installUserInfoSources();
    if (!engine->mountRoot(qmlFileUrl(QLatin1String(kRootView))))
        throw StartupError(QStringLiteral("mounting the root"), engine->mountError());
    // The router's stack is the root navigator the Escape key and the screens reach.
    Globals::instance().navKey()->setCurrentState(&goRouter());
    // The notification switches show on before the first choice: their topics follow suit.
    subscribeSwitchesShownOn();
}

} // namespace

QCoro::Task<> appMain(engine::Engine *engine)
{
    // Updated before each stage, so the catch below can name the stage that failed.
    QString step = QStringLiteral("binding to the engine");
    try {
        if (!engine || !engine->qmlEngine())
            throw std::runtime_error("the engine has not started");
        // Held until appMain returns, which is after the root has been mounted.
        const std::vector<std::unique_ptr<QQmlComponent>> compiling
            = compileFirstScreenAhead(engine->qmlEngine());

        // .env first: it may hold the community's address.
        step = QStringLiteral("loading .env");
        // Loaded first, because later steps read values from it.
        Env::load(QDir(engine->project().assetsPath).filePath(QStringLiteral(".env")));

        step = QStringLiteral("initialising Firebase");
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        const firebase::FirebaseOptions options = defaultFirebaseOptions();
        installServiceImplementations();
        QCoro::Task<firebase::FirebaseApp *> initialising = firebase::FirebaseApp::initializeApp(options);
        co_await initialising;

        AssetBundle::instance().setRoot(engine->project().assetsPath);
        // The bundled fonts register on a worker thread (the font database is thread-safe) while
        // the next steps run; the root is mounted once they are in.
        QFuture<QStringList> fontsRegistered = QtConcurrent::run(
            loadBundledFonts, AssetBundle::instance().path(QStringLiteral("assets/fonts")));

        step = QStringLiteral("initialising the identity service");
        // Runs after Firebase and .env, because it needs the default app and the client id.
        auto identity = installIdentityService();
        co_await identity;

        step = QStringLiteral("initialising Supabase");
        installEmbeddedBackends();
        const QString projectFolder = QFileInfo(engine->project().appLibraryPath).absolutePath();
        QCoro::Task<> supabase = SupabaseConfig::initialize(projectFolder);
        co_await supabase;

        step = QStringLiteral("opening the persisted state");
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Static, so the store outlives appMain while the instance pointer still refers to it.
        static std::unique_ptr<toolkit::PersistedStateStore> store;
        store = toolkit::PersistedStateStore::open(QDir(docs).filePath(QStringLiteral("Norvind")));
        toolkit::PersistedStateStore::setInstance(store.get());

        step = QStringLiteral("setting up the locator");
        QCoro::Task<> locating = setupLocator();
        co_await locating;

        step = QStringLiteral("initialising localisation");
        // The locator, set up in the step before, supplies the preference store.
        auto *prefs = locator.get<plugins::PreferenceStore>();
        const std::optional<QString> saved = prefs->getString(QStringLiteral("locale"));
        // Built once and never deleted, so it lives for the whole process.
        static auto *localization
            = new toolkit::Localization(toolkit::Localization::Settings { kSupportedLocales, kFallbackLocale,
                QDir(engine->project().assetsPath).filePath(QStringLiteral("assets/translations")) });
        localization->setSaver(
            [prefs](const QString &code) { prefs->setString(QStringLiteral("locale"), code); });
        toolkit::Localization::setInstance(localization);
        // The saved locale comes first; the system locale name, for example "en_US", is passed as
        // well.
        localization->start(saved, QLocale::system().name());

        step = QStringLiteral("launching the application");
        // Mounting waits until the bundled fonts are registered.
        co_await fontsRegistered;
        launchApp(engine);
    } catch (const StartupError &) {
        throw;
    } catch (const std::exception &e) {
        throw StartupError(step, QString::fromUtf8(e.what()));
    }
}

// The coroutine lambda takes the engine as a parameter rather than a capture, so its frame holds
// its own copy and does not rely on the temporary lambda object.
void startMain(engine::Engine *engine)
{
    [](engine::Engine *engine) -> QCoro::Task<> {
        try {
            QCoro::Task<> running = appMain(engine);
            co_await running;
        } catch (const StartupError &e) {
            engine->reportStartupFailure(e.step(), QString::fromUtf8(e.what()));
        }
    }(engine);
}

} // namespace norvind::app
