// Renders one route of the application offscreen to a PNG, so a screen can be looked at without a
// desktop. It starts the application as the program does (on test-mode user folders, so nothing of
// the user's own settings changes), optionally acts as a signed-in caller and writes seed documents,
// goes to the route, taps the items asked for, and grabs the window.
#include "base/app_main.h"
#include "base/providers.h"
#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "poems/bloc/poem_bloc_bridge.h"
#include "routes/app_router.h"
#include "taps.h"
#include "theme/theme.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <engine/engine.h>
#include <firebase/embedded/auth_store.h>
#include <firebase/firestore.h>
#include <firebase/identity.h>
#include <firebase/store_hooks.h>
#include <toolkit/localization.h>

#include <QClipboard>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <qcoro/qcorotimer.h>

using namespace norvind;

namespace {

// The signed-in user the screenshot is taken for: the session's user and the caller the embedded
// services see.
class ScreenshotIdentity : public firebase::IdentityProvider {
public:
    std::optional<firebase::CallerIdentity> caller;
    std::optional<firebase::CallerIdentity> currentCaller() const override { return caller; }
};

// "address" or "address,admin".
void actAs(ScreenshotIdentity &identity, const QString &spec)
{
    const QString email = spec.section(QLatin1Char(','), 0, 0);
    const bool admin = spec.section(QLatin1Char(','), 1) == QLatin1String("admin");
    firebase::CallerIdentity c;
    c.uid = QStringLiteral("screenshot-") + email;
    c.email = email;
    c.emailVerified = true;
    c.displayName = email.section(QLatin1Char('@'), 0, 0);
    if (admin)
        c.claims.insert(QStringLiteral("role"), QStringLiteral("admin"));
    identity.caller = c;
    firebase::setIdentityProvider(&identity);
    app::session().signedInUser = app::SessionUser { c.uid, email, c.displayName, QString() };
    app::session().isAdmin = admin;
}

// Taps, telling when nothing is so named.
void tapOrSay(QQuickWindow *window, const QString &spec, bool hold, bool secondary = false)
{
    if (!screenshot::tap(window, spec, hold, secondary))
        std::fprintf(stderr, "No item named %s to tap\n", qPrintable(spec.section(QLatin1Char('@'), 0, 0)));
}

// A seed value: {"$date": "ISO time"} is a time stamp, {"$daysAgo": n} or {"$minutesAgo": n} one that
// long before now;
// everything else is taken as it stands.
QVariant seedValue(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    if (map.contains(QStringLiteral("$date")))
        return QDateTime::fromString(map.value(QStringLiteral("$date")).toString(), Qt::ISODate);
    if (map.contains(QStringLiteral("$daysAgo")))
        return QDateTime::currentDateTimeUtc().addSecs(
            -qint64(map.value(QStringLiteral("$daysAgo")).toDouble() * 86400));
    if (map.contains(QStringLiteral("$minutesAgo")))
        return QDateTime::currentDateTimeUtc().addSecs(
            -qint64(map.value(QStringLiteral("$minutesAgo")).toDouble() * 60));
    return value;
}

// Writes the documents of a seed file ({"collection/id": {fields}}) with the backend's rights.
QCoro::Task<bool> seed(QString file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read %s\n", qPrintable(file));
        co_return false;
    }
    const QVariantMap documents = QJsonDocument::fromJson(in.readAll()).object().toVariantMap();
    const firebase::FirebaseFirestore store = firebase::FirebaseFirestore::instance().admin();
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        QVariantMap fields = it.value().toMap();
        for (auto f = fields.begin(); f != fields.end(); ++f)
            f.value() = seedValue(f.value());
        auto writing = store.doc(it.key()).set(fields);
        co_await writing;
    }
    co_return true;
}

// A few poems in the poem list holder, as if read from the store (the screenshot has no signed-in
// user to read them).
void fillSamplePoems()
{
    auto *holder = app::Providers::instance().lookup<app::PoemBlocBridge>(QStringLiteral("PoemBloc"));
    if (!holder)
        return;
    const firebase::CollectionReference poems
        = firebase::FirebaseFirestore::instance().collection(QStringLiteral("poems"));
    struct Sample {
        const char *title, *author, *publisher, *content, *social;
        qint64 likes;
        bool liked, audio;
    };
    const Sample samples[] = {
        { "Нохчийн мотт", "Хава Мусаева", "Зарема",
            "Хьо ю сан дегаран мотт,\\nХьо ю сан нанас белла мотт.\\n"
            "Лаьмнашна тӀехула кхевдина\\nСерла малх санна, хьо ю.",
            "https://example.org/zarema", 12, true, true },
        { "Даймохк", "Адам Тагиров", "Ибрахьим", "Даймахках дош ала хьовсий,\\nДог дика делахь, хьо хьаьвди.",
            nullptr, 5, false, false },
        { "Бос", "Лейла Хасанова", "", "Бос боцу дуьне\\nДуьне ма дац.", nullptr, 0, false, true },
    };
    app::PoemSuccess state;
    int i = 0;
    for (const Sample &s : samples) {
        auto p = std::make_shared<app::Poem>();
        p->title = QString::fromUtf8(s.title);
        p->author = QString::fromUtf8(s.author);
        p->publisherName = QString::fromUtf8(s.publisher);
        p->content = QString::fromUtf8(s.content);
        if (s.social)
            p->socialLink = QString::fromUtf8(s.social);
        if (s.audio)
            p->mediaLink = QStringLiteral("https://example.org/reading.mp3");
        p->likes = s.likes;
        p->haveILikedThisPoem = s.liked;
        p->date = QDateTime::currentDateTime().addDays(-i);
        p->documentReference = poems.doc(QStringLiteral("sample%1").arg(i++));
        state.poems.append(p);
    }
    state.hasMore = false;
    holder->bloc()->emit(state);
}

void showSamplePoems()
{
    try {
        fillSamplePoems();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "No sample poems: %s\n", e.what());
    }
}

} // namespace

namespace {

// The tool's options: name, the name of its value (none for a switch), its default, whether it may be
// given several times, and what it does.
struct OptionSpec {
    const char *name;
    const char *valueName;
    const char *defaultValue;
    bool repeatable;
    const char *help;
};

const OptionSpec kOptions[] = {
    { "theme", "n", "0", false, "Theme 0-3 (Dark, Light, HighDark, YellowDark)" },
    { "size", "WxH", "1280x720", false, "Window size WxH" },
    { "wait", "ms", "1500", false, "Milliseconds to wait before grabbing" },
    { "locale", "code", nullptr, false, "Interface language (en, ru, fr, no)" },
    { "data", "dir", NORVIND_DATA_DIR, false, "Project folder" },
    { "snack", "kind:text", nullptr, false,
        "Show a snack bar over the route (error, success or info), with the text after a colon" },
    { "removal-dialog", nullptr, nullptr, false, "Open the favourites removal dialog over the route" },
    { "favourite", "type:id", nullptr, true,
        "Put an id among the favourites of a type (1 to 6), as type:id" },
    { "clipboard", "text", nullptr, false, "Put this text on the clipboard before going to the route" },
    { "tab", "n", nullptr, false,
        "Select this destination of the tab shell (0 to 3) after going to the route" },
    { "tap", "name[@f]", nullptr, true,
        "Tap the first item with this object name (name or name@fraction of its height); in order, 700 ms "
        "apart" },
    { "press", "name[@f]", nullptr, false,
        "After the taps, press (and hold) the first item with this object name" },
    { "user", "email", nullptr, false,
        "Start signed in as this e-mail address (a Google account of the test-mode identity service)" },
    { "seed", "file", nullptr, false,
        "Write the documents of this JSON file ({\"collection/id\": {fields}}) into the test-mode store "
        "first" },
    { "as-admin", nullptr, nullptr, false,
        "Look as a signed-in administrator: the session is an administrator's and the test-mode store lets "
        "the tool read everything" },
    { "profile", "name|email", nullptr, false, "Open the user profile dialog over the route for this user" },
    { "sample-poems", nullptr, nullptr, false, "Fill the poem list with a few sample poems" },
    { "choose-file", "name:path", nullptr, false,
        "After the taps, hand the file to the chooseFile method of the object so named" },
    { "right-tap", "name[@f]", nullptr, false,
        "After the taps, click the first item with this object name with the secondary button" },
    { "caller", "address[,admin]", nullptr, false,
        "Act as this signed-in caller of the embedded services and the session (an address; "
        "\"address,admin\" for an administrator)" },
};

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Renders a route to a PNG file."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("route"), QStringLiteral("Location, e.g. /dictionary"));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write"));
    for (const OptionSpec &o : kOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name), QString::fromUtf8(o.help));
        if (o.valueName)
            option.setValueName(QString::fromLatin1(o.valueName));
        if (o.defaultValue)
            option.setDefaultValue(QString::fromUtf8(o.defaultValue));
        parser.addOption(option);
    }
}

QString usage()
{
    QString line = QStringLiteral("usage: screenshot <route> <output.png>");
    for (const OptionSpec &o : kOptions) {
        line += QStringLiteral(" [--") + QString::fromLatin1(o.name);
        if (o.valueName)
            line += QLatin1Char(' ') + QString::fromLatin1(o.valueName);
        line += o.repeatable ? QStringLiteral("]...") : QStringLiteral("]");
    }
    return line;
}

// Test mode keeps the user's own settings untouched, but its folders sit under the home folder and
// would carry one run's language, theme, sign-in and documents into the next (and mix runs made at the
// same time): each run gets a home of its own, removed when it ends. Offscreen, drawn in software.
void isolate(const QTemporaryDir &home)
{
    if (home.isValid())
        qputenv("HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

// The identity service's own record of a sign-in, as a Google sign-in would leave it.
bool signInAs(const QString &email)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    firebase::ProviderProfile profile;
    profile.providerId = QStringLiteral("google.com");
    profile.providerUid = email;
    profile.email = email;
    profile.emailVerified = true;
    profile.displayName = email.section(QLatin1Char('@'), 0, 0);
    try {
        firebase::AuthStore store(folder);
        store.signIn(profile, QDateTime::currentDateTimeUtc());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Cannot sign in as %s: %s\n", qPrintable(email), e.what());
        return false;
    }
    return true;
}

// One run of the tool, as the steps below share it.
struct Run {
    engine::Engine *engine;
    const QCommandLineParser *parser;
    ScreenshotIdentity *identity;
    QString route;
    QString output;
    int *code;

    QString value(const char *name) const { return parser->value(QString::fromLatin1(name)); }
    bool isSet(const char *name) const { return parser->isSet(QString::fromLatin1(name)); }
    // Ends the run with a failure; the loop may not run yet, so it quits once it does.
    void fail() const
    {
        *code = 1;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

// The state the route is shown in: theme, language, documents, administrator, clipboard, favourites,
// sample poems and caller. False when one of them could not be set (it said why).
QCoro::Task<bool> prepare(Run run)
{
    if (auto *themeBridge = app::Providers::instance().lookup<app::ThemeBridge>(QStringLiteral("ThemeCubit")))
        themeBridge->toggleTheme(run.value("theme").toInt());
    if (run.isSet("locale") && !toolkit::Localization::instance()->setLocale(run.value("locale"))) {
        std::fprintf(
            stderr, "Unknown interface language %s (en, ru, fr, no)\n", qPrintable(run.value("locale")));
        co_return false;
    }
    if (run.isSet("seed")) {
        QCoro::Task<bool> seeding = seed(run.value("seed"));
        if (!co_await seeding)
            co_return false;
    }
    if (run.isSet("as-admin")) {
        app::session().signedInUser = app::SessionUser { QStringLiteral("admin"),
            QStringLiteral("admin@example.com"), QStringLiteral("Admin"), QString() };
        app::session().isAdmin = true;
        firebase::setAccessRule(firebase::FirebaseFirestore::instance(), [](const auto &) { return true; });
    }
    if (run.isSet("clipboard"))
        QGuiApplication::clipboard()->setText(run.value("clipboard"));
    for (const QString &f : run.parser->values(QStringLiteral("favourite")))
        app::Globals::userFavourites().addFavourite(
            f.section(QLatin1Char(':'), 0, 0).toInt(), f.section(QLatin1Char(':'), 1));
    if (run.isSet("sample-poems"))
        showSamplePoems();
    if (run.isSet("caller")) {
        actAs(*run.identity, run.value("caller"));
        // The auth gate clears the session of its own signed-out start: act as the caller again once
        // it has.
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        actAs(*run.identity, run.value("caller"));
    }
    co_return true;
}

// A dialog made from QML text over the window's content, opened with the given properties.
void openDialog(engine::Engine *engine, const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(engine->qmlEngine());
    component.setData(qml, QUrl());
    QObject *dialog = component.create();
    if (!dialog) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return;
    }
    dialog->setParent(engine->window());
    dialog->setProperty("parent", QVariant::fromValue(engine->window()->contentItem()));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        dialog->setProperty(it.key().toUtf8().constData(), it.value());
    QMetaObject::invokeMethod(dialog, "open");
}

// The snack bar and the dialogs asked for, over the route.
void showOverlays(const Run &run)
{
    if (run.isSet("snack")) {
        const QString snack = run.value("snack");
        const QString kind = snack.section(QLatin1Char(':'), 0, 0);
        const QString text = snack.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("error"))
            app::Utils::showError(text);
        else if (kind == QLatin1String("success"))
            app::Utils::showSuccess(text);
        else
            app::Utils::showInfo(text);
    }
    if (run.isSet("removal-dialog"))
        openDialog(run.engine, "import Norvind.Utils\nRemoveFavouriteDialog {}", {});
    if (run.isSet("profile")) {
        const QString profile = run.value("profile");
        openDialog(run.engine, "import Norvind.Ui\nUserProfileDialog {}",
            { { QStringLiteral("name"), profile.section(QLatin1Char('|'), 0, 0) },
                { QStringLiteral("email"), profile.section(QLatin1Char('|'), 1) } });
    }
}

// Hands a file to the chooseFile method of the object so named.
void chooseFile(engine::Engine *engine, const QString &spec)
{
    const QString name = spec.section(QLatin1Char(':'), 0, 0);
    screenshot::layOut(engine->window());
    QObject *target = screenshot::findObject(engine->window()->contentItem(), name);
    if (!target
        || !QMetaObject::invokeMethod(
            target, "chooseFile", Q_ARG(QUrl, QUrl::fromLocalFile(spec.section(QLatin1Char(':'), 1)))))
        std::fprintf(stderr, "No object named %s to choose a file\n", qPrintable(name));
}

// After the wait, the gestures in order (the taps, the secondary click, the press, the file choice),
// 700 ms apart, then the grab of the window and the end of the run.
void scheduleGestures(const Run &run)
{
    engine::Engine *engine = run.engine;
    QList<std::function<void()>> gestures;
    for (const QString &t : run.parser->values(QStringLiteral("tap")))
        gestures << [engine, t] { tapOrSay(engine->window(), t, false); };
    if (const QString name = run.value("right-tap"); !name.isEmpty())
        gestures << [engine, name] { tapOrSay(engine->window(), name, false, true); };
    if (const QString name = run.value("press"); !name.isEmpty())
        gestures << [engine, name] { tapOrSay(engine->window(), name, true); };
    if (run.isSet("choose-file"))
        gestures << [engine, spec = run.value("choose-file")] { chooseFile(engine, spec); };
    int at = run.value("wait").toInt();
    for (const std::function<void()> &gesture : gestures) {
        QTimer::singleShot(at, gesture);
        at += 700;
    }
    QTimer::singleShot(at, [engine, output = run.output, code = run.code] {
        const QImage image = engine->window()->grabWindow();
        if (image.isNull() || !image.save(output)) {
            std::fprintf(stderr, "Could not write %s\n", qPrintable(output));
            *code = 1;
        } else {
            std::printf("%s\n", qPrintable(output));
        }
        QCoreApplication::quit();
    });
}

// Starts the application as the program does, prepares the state, goes to the route and shows it.
QCoro::Task<> present(Run run)
{
    try {
        QCoro::Task<> running = app::appMain(run.engine);
        co_await running;
    } catch (const app::StartupError &e) {
        std::fprintf(stderr, "Start-up failed at %s: %s\n", qPrintable(e.step()), e.what());
        run.fail();
        co_return;
    }
    QCoro::Task<bool> preparing = prepare(run);
    if (!co_await preparing) {
        run.fail();
        co_return;
    }
    if (run.route != QStringLiteral("/"))
        app::goRouter().go(run.route);
    if (run.isSet("tab"))
        if (auto *tabs = app::Providers::instance().lookup<app::TabBlocBridge>(QStringLiteral("TabBloc")))
            tabs->setTab(run.value("tab").toInt());
    showOverlays(run);
    scheduleGestures(run);
}

int run(int argc, char **argv)
{
    const QTemporaryDir home;
    isolate(home);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Norvind"));
    QCommandLineParser parser;
    describe(parser);
    parser.process(app);
    const QStringList pos = parser.positionalArguments();
    if (pos.size() != 2) {
        std::fprintf(stderr, "%s\n", qPrintable(usage()));
        return 2;
    }
    const QStringList wh = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    const int width = wh.value(0).toInt() > 0 ? wh.value(0).toInt() : 1280;
    const int height = wh.value(1).toInt() > 0 ? wh.value(1).toInt() : 720;

    // Test-mode folders keep the user's own preferences, theme and documents untouched.
    QStandardPaths::setTestModeEnabled(true);
    if (parser.isSet(QStringLiteral("user")) && !signInAs(parser.value(QStringLiteral("user"))))
        return 1;

    auto project = engine::ProjectDescription::fromFolder(parser.value(QStringLiteral("data")));
    engine::Engine engine(project);
    if (!engine.start(width, height)) {
        std::fprintf(stderr, "The engine could not start.\n");
        return 1;
    }
    int code = 0;
    ScreenshotIdentity identity;
    QCoro::Task<> presenting = present(Run { &engine, &parser, &identity, pos.at(0), pos.at(1), &code });
    const int rc = app.exec();
    firebase::setIdentityProvider(nullptr);
    return code ? code : rc;
}

} // namespace

int main(int argc, char **argv)
{
    // A tool run that fails says so instead of ending on an uncaught exception.
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "screenshot: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "screenshot: failed\n");
    }
    return 1;
}
