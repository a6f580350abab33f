// Renders one route of the application offscreen to a PNG, so a screen can be looked at without a
// desktop. It starts the application as the program does (on test-mode user folders, so nothing of
// the user's own settings changes), optionally acts as a signed-in caller and writes seed documents,
// goes to the route, taps the items asked for, and grabs the window.
#include "base/app_main.h"
#include "base/providers.h"
#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "core/theme/theme.h"
#include "poems/bloc/poem_bloc_bridge.h"
#include "routes/app_router.h"
#include "taps.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <engine/engine.h>
#include <firebase/auth_store.h>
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

int run(int argc, char **argv)
{
    // Test mode keeps the user's own settings untouched, but its folders sit under the home folder
    // and would carry one run's language, theme, sign-in and documents into the next (and mix runs
    // made at the same time): each run gets a home of its own, removed when it ends.
    const QTemporaryDir home;
    if (home.isValid())
        qputenv("HOME", QFile::encodeName(home.path()));
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Norvind"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a route to a PNG file."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("route"), QStringLiteral("Location, e.g. /dictionary"));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write"));
    QCommandLineOption themeOpt(QStringLiteral("theme"),
        QStringLiteral("Theme 0-3 (Dark, Light, HighDark, YellowDark)"), QStringLiteral("n"),
        QStringLiteral("0"));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size WxH"),
        QStringLiteral("size"), QStringLiteral("1280x720"));
    QCommandLineOption waitOpt(QStringLiteral("wait"), QStringLiteral("Milliseconds to wait before grabbing"),
        QStringLiteral("ms"), QStringLiteral("1500"));
    QCommandLineOption localeOpt(QStringLiteral("locale"),
        QStringLiteral("Interface language (en, ru, fr, no)"), QStringLiteral("code"));
    QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Project folder"),
        QStringLiteral("dir"), QStringLiteral(NORVIND_DATA_DIR));
    QCommandLineOption snackOpt(QStringLiteral("snack"),
        QStringLiteral(
            "Show a snack bar over the route (error, success or info), with the text after a colon"),
        QStringLiteral("kind:text"));
    QCommandLineOption removalOpt(QStringLiteral("removal-dialog"),
        QStringLiteral("Open the favourites removal dialog over the route"));
    QCommandLineOption favouriteOpt(QStringLiteral("favourite"),
        QStringLiteral("Put an id among the favourites of a type (1 to 6), as type:id; repeatable"),
        QStringLiteral("type:id"));
    QCommandLineOption clipboardOpt(QStringLiteral("clipboard"),
        QStringLiteral("Put this text on the clipboard before going to the route"), QStringLiteral("text"));
    QCommandLineOption tabOpt(QStringLiteral("tab"),
        QStringLiteral("Select this destination of the tab shell (0 to 3) after going to the route"),
        QStringLiteral("n"));
    QCommandLineOption tapOpt(QStringLiteral("tap"),
        QStringLiteral("Tap the first item with this object name (name or name@fraction of its height); "
                       "repeatable, in order, 700 ms apart"),
        QStringLiteral("name"));
    QCommandLineOption userOpt(QStringLiteral("user"),
        QStringLiteral("Start signed in as this e-mail address (a Google account of the test-mode "
                       "identity service)"),
        QStringLiteral("email"));
    QCommandLineOption samplePoemsOpt(
        QStringLiteral("sample-poems"), QStringLiteral("Fill the poem list with a few sample poems"));
    QCommandLineOption chooseFileOpt(QStringLiteral("choose-file"),
        QStringLiteral("After the taps, hand the file to the chooseFile method of the object so named"),
        QStringLiteral("name:path"));
    QCommandLineOption pressOpt(QStringLiteral("press"),
        QStringLiteral("After the taps, press (and hold) the first item with this object name"),
        QStringLiteral("name"));
    QCommandLineOption seedOpt(QStringLiteral("seed"),
        QStringLiteral("Write the documents of this JSON file ({\"collection/id\": {fields}}) into the "
                       "test-mode store first"),
        QStringLiteral("file"));
    QCommandLineOption profileOpt(QStringLiteral("profile"),
        QStringLiteral("Open the user profile dialog over the route for this user"),
        QStringLiteral("name|email"));
    QCommandLineOption adminOpt(QStringLiteral("as-admin"),
        QStringLiteral("Look as a signed-in administrator: the session is an administrator's and the "
                       "test-mode store lets the tool read everything"));
    QCommandLineOption rightTapOpt(QStringLiteral("right-tap"),
        QStringLiteral(
            "After the taps, click the first item with this object name with the secondary button"),
        QStringLiteral("name"));
    QCommandLineOption callerOpt(QStringLiteral("caller"),
        QStringLiteral("Act as this signed-in caller of the embedded services and the session (an "
                       "address; \"address,admin\" for an administrator)"),
        QStringLiteral("address"));
    parser.addOptions({ themeOpt, sizeOpt, waitOpt, localeOpt, dataOpt, snackOpt, removalOpt, tapOpt,
        favouriteOpt, clipboardOpt, tabOpt, pressOpt, userOpt, seedOpt, adminOpt, profileOpt, samplePoemsOpt,
        chooseFileOpt, rightTapOpt, callerOpt });
    parser.process(app);
    const QStringList pos = parser.positionalArguments();
    if (pos.size() != 2) {
        std::fprintf(stderr,
            "usage: screenshot <route> <output.png> [--theme n] [--size WxH] [--wait ms] [--locale code] "
            "[--snack kind:text] [--removal-dialog] [--favourite type:id]... [--clipboard text] [--tab n] "
            "[--tap name[@f]]... [--press name[@f]] [--user email] [--seed file] [--as-admin] "
            "[--profile name|email] [--sample-poems] [--choose-file name:path] "
            "[--right-tap name[@f]] [--caller address[,admin]]\n");
        return 2;
    }
    const QStringList wh = parser.value(sizeOpt).split(QLatin1Char('x'));
    const int width = wh.value(0).toInt() > 0 ? wh.value(0).toInt() : 1280;
    const int height = wh.value(1).toInt() > 0 ? wh.value(1).toInt() : 720;

    // Test-mode folders keep the user's own preferences, theme and documents untouched.
    QStandardPaths::setTestModeEnabled(true);
    if (parser.isSet(userOpt)) {
        // The identity service's own record of a sign-in, as a Google sign-in would leave it.
        const QString email = parser.value(userOpt);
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
            return 1;
        }
    }

    auto project = engine::ProjectDescription::fromFolder(parser.value(dataOpt));
    engine::Engine engine(project);
    if (!engine.start(width, height)) {
        std::fprintf(stderr, "The engine could not start.\n");
        return 1;
    }
    int code = 0;
    ScreenshotIdentity identity;
    [](ScreenshotIdentity *identity, engine::Engine *engine, QCommandLineParser *parser,
        QCommandLineOption theme, QCommandLineOption locale, QCommandLineOption wait, QString route,
        QString output, int *code) -> QCoro::Task<> {
        try {
            QCoro::Task<> running = app::appMain(engine);
            co_await running;
        } catch (const app::StartupError &e) {
            std::fprintf(stderr, "Start-up failed at %s: %s\n", qPrintable(e.step()), e.what());
            *code = 1;
            // The loop may not run yet: quit once it does.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            co_return;
        }
        if (auto *themeBridge
            = app::Providers::instance().lookup<app::ThemeBridge>(QStringLiteral("ThemeCubit")))
            themeBridge->toggleTheme(parser->value(theme).toInt());
        if (parser->isSet(locale) && !toolkit::Localization::instance()->setLocale(parser->value(locale))) {
            std::fprintf(stderr, "Unknown interface language %s (en, ru, fr, no)\n",
                qPrintable(parser->value(locale)));
            *code = 1;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            co_return;
        }
        if (parser->isSet(QStringLiteral("seed"))) {
            QCoro::Task<bool> seeding = seed(parser->value(QStringLiteral("seed")));
            if (!co_await seeding) {
                *code = 1;
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
                co_return;
            }
        }
        if (parser->isSet(QStringLiteral("as-admin"))) {
            app::session().signedInUser = app::SessionUser { QStringLiteral("admin"),
                QStringLiteral("admin@example.com"), QStringLiteral("Admin"), QString() };
            app::session().isAdmin = true;
            firebase::setAccessRule(
                firebase::FirebaseFirestore::instance(), [](const auto &) { return true; });
        }
        if (parser->isSet(QStringLiteral("clipboard")))
            QGuiApplication::clipboard()->setText(parser->value(QStringLiteral("clipboard")));
        for (const QString &f : parser->values(QStringLiteral("favourite")))
            app::Globals::userFavourites().addFavourite(
                f.section(QLatin1Char(':'), 0, 0).toInt(), f.section(QLatin1Char(':'), 1));
        if (parser->isSet(QStringLiteral("sample-poems")))
            showSamplePoems();
        if (parser->isSet(QStringLiteral("caller")))
            actAs(*identity, parser->value(QStringLiteral("caller")));
        if (parser->isSet(QStringLiteral("caller"))) {
            // The auth gate clears the session of its own signed-out start: act as the caller again
            // once it has.
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            actAs(*identity, parser->value(QStringLiteral("caller")));
        }
        if (route != QStringLiteral("/"))
            app::goRouter().go(route);
        if (parser->isSet(QStringLiteral("tab")))
            if (auto *tabs = app::Providers::instance().lookup<app::TabBlocBridge>(QStringLiteral("TabBloc")))
                tabs->setTab(parser->value(QStringLiteral("tab")).toInt());
        if (parser->isSet(QStringLiteral("snack"))) {
            const QString snack = parser->value(QStringLiteral("snack"));
            const QString kind = snack.section(QLatin1Char(':'), 0, 0);
            const QString text = snack.section(QLatin1Char(':'), 1);
            if (kind == QLatin1String("error"))
                app::Utils::showError(text);
            else if (kind == QLatin1String("success"))
                app::Utils::showSuccess(text);
            else
                app::Utils::showInfo(text);
        }
        // A dialog made from QML text over the window's content, opened with the given properties.
        auto openDialog = [&engine](const QByteArray &qml, const QVariantMap &properties) {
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
        };
        if (parser->isSet(QStringLiteral("removal-dialog")))
            openDialog("import Norvind.Utils\nRemoveFavouriteDialog {}", {});
        if (parser->isSet(QStringLiteral("profile"))) {
            const QString profile = parser->value(QStringLiteral("profile"));
            openDialog("import Norvind.Ui\nUserProfileDialog {}",
                { { QStringLiteral("name"), profile.section(QLatin1Char('|'), 0, 0) },
                    { QStringLiteral("email"), profile.section(QLatin1Char('|'), 1) } });
        }
        const QStringList taps = parser->values(QStringLiteral("tap"));
        const QString press = parser->value(QStringLiteral("press"));
        int at = parser->value(wait).toInt();
        for (const QString &t : taps) {
            QTimer::singleShot(at, [engine, t] { tapOrSay(engine->window(), t, false); });
            at += 700;
        }
        const QString rightTap = parser->value(QStringLiteral("right-tap"));
        if (!rightTap.isEmpty()) {
            QTimer::singleShot(at, [engine, rightTap] { tapOrSay(engine->window(), rightTap, false, true); });
            at += 700;
        }
        if (!press.isEmpty()) {
            QTimer::singleShot(at, [engine, press] { tapOrSay(engine->window(), press, true); });
            at += 700;
        }
        if (parser->isSet(QStringLiteral("choose-file"))) {
            const QString spec = parser->value(QStringLiteral("choose-file"));
            QTimer::singleShot(at, [engine, spec] {
                const QString name = spec.section(QLatin1Char(':'), 0, 0);
                screenshot::layOut(engine->window());
                QObject *target = screenshot::findObject(engine->window()->contentItem(), name);
                if (!target
                    || !QMetaObject::invokeMethod(target, "chooseFile",
                        Q_ARG(QUrl, QUrl::fromLocalFile(spec.section(QLatin1Char(':'), 1)))))
                    std::fprintf(stderr, "No object named %s to choose a file\n", qPrintable(name));
            });
            at += 700;
        }
        QTimer::singleShot(at, [engine, output, code] {
            const QImage image = engine->window()->grabWindow();
            if (image.isNull() || !image.save(output)) {
                std::fprintf(stderr, "Could not write %s\n", qPrintable(output));
                *code = 1;
            } else {
                std::printf("%s\n", qPrintable(output));
            }
            QCoreApplication::quit();
        });
    }(&identity, &engine, &parser, themeOpt, localeOpt, waitOpt, pos.at(0), pos.at(1), &code);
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
