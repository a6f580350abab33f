// Renders one route of the application offscreen to a PNG, so a screen can be looked at without a
// desktop. It starts the application as the program does (on test-mode user folders, so nothing of
// the user's own settings changes), optionally acts as a signed-in caller and writes seed documents,
// goes to the route, taps the items asked for, and grabs the window.
#include "base/app_main.h"
#include "base/providers.h"
#include "bottom_navigation/bloc/tab/tab_bloc.h"
#include "core/theme/theme.h"
#include "routes/app_router.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <engine/engine.h>
#include <firebase/auth_store.h>
#include <firebase/firestore.h>
#include <firebase/identity.h>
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
#include <QTimer>
#include <cstdio>
#include <qcoro/qcorotimer.h>
#include <qpa/qwindowsysteminterface.h>

using namespace norvind;

namespace {

// The first item so named in the window's visual tree, in tree order.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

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

// A seed value: JSON as it stands (whole numbers as integers), {"$minutesAgo": n} as a time stamp.
QVariant seedValue(const QJsonValue &value)
{
    if (value.isObject() && value.toObject().contains(QStringLiteral("$minutesAgo")))
        return QDateTime::currentDateTimeUtc().addSecs(
            -60 * value.toObject().value("$minutesAgo").toInteger());
    if (value.isDouble() && value.toDouble() == double(value.toInteger()))
        return qint64(value.toInteger());
    if (value.isNull())
        return QVariant::fromValue(nullptr);
    if (value.isObject()) {
        QVariantMap map;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            map.insert(it.key(), seedValue(it.value()));
        return map;
    }
    return value.toVariant();
}

// Writes every document of the file ({"collection/doc/...": {fields}}) with backend rights.
QCoro::Task<bool> seed(QString file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read the seed file %s\n", qPrintable(file));
        co_return false;
    }
    const QJsonObject documents = QJsonDocument::fromJson(f.readAll()).object();
    const firebase::FirebaseFirestore store = firebase::FirebaseFirestore::instance().admin();
    for (auto it = documents.begin(); it != documents.end(); ++it) {
        QVariantMap fields;
        const QJsonObject o = it.value().toObject();
        for (auto field = o.begin(); field != o.end(); ++field)
            fields.insert(field.key(), seedValue(field.value()));
        auto writing = store.doc(it.key()).set(fields);
        co_await writing;
    }
    co_return true;
}

// "name" or "name@f": a press at the item's horizontal centre, f of its height down (default 0.5),
// released unless `hold`; with the secondary button when `secondary`.
void tap(QQuickWindow *window, const QString &spec, bool hold, bool secondary = false)
{
    const QString name = spec.section(QLatin1Char('@'), 0, 0);
    const double f = spec.contains(QLatin1Char('@')) ? spec.section(QLatin1Char('@'), 1).toDouble() : 0.5;
    QQuickItem *item = findItem(window->contentItem(), name);
    if (!item) {
        std::fprintf(stderr, "No item named %s to tap\n", qPrintable(name));
        return;
    }
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() * f));
    const QPointF g = window->mapToGlobal(p);
    // Through the window system, as a real click arrives.
    const Qt::MouseButton button = secondary ? Qt::RightButton : Qt::LeftButton;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, p, g, button, button, QEvent::MouseButtonPress);
    if (hold)
        return;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, p, g, Qt::NoButton, button, QEvent::MouseButtonRelease);
}

} // namespace

int main(int argc, char **argv)
{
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
    QCommandLineOption pressOpt(QStringLiteral("press"),
        QStringLiteral("After the taps, press (and hold) the first item with this object name"),
        QStringLiteral("name"));
    QCommandLineOption rightTapOpt(QStringLiteral("right-tap"),
        QStringLiteral(
            "After the taps, click the first item with this object name with the secondary button"),
        QStringLiteral("name"));
    QCommandLineOption callerOpt(QStringLiteral("caller"),
        QStringLiteral("Act as this signed-in caller of the embedded services and the session (an "
                       "address; \"address,admin\" for an administrator)"),
        QStringLiteral("address"));
    QCommandLineOption seedOpt(QStringLiteral("seed"),
        QStringLiteral("Write the documents of a JSON file ({\"path\": {fields}}) before going to the "
                       "route; {\"$minutesAgo\": n} is a time stamp"),
        QStringLiteral("file"));
    parser.addOptions({ themeOpt, sizeOpt, waitOpt, localeOpt, dataOpt, snackOpt, removalOpt, favouriteOpt,
        clipboardOpt, tabOpt, tapOpt, pressOpt, userOpt, rightTapOpt, callerOpt, seedOpt });
    parser.process(app);
    const QStringList pos = parser.positionalArguments();
    if (pos.size() != 2) {
        std::fprintf(stderr,
            "usage: screenshot <route> <output.png> [--theme n] [--size WxH] [--wait ms] [--locale code] "
            "[--snack kind:text] [--removal-dialog] [--favourite type:id]... [--clipboard text] [--tab n] "
            "[--tap name[@f]]... "
            "[--press name[@f]] [--user email] [--right-tap name[@f]] [--caller address[,admin]] "
            "[--seed file.json]\n");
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
        firebase::AuthStore store(folder);
        firebase::ProviderProfile profile;
        profile.providerId = QStringLiteral("google.com");
        profile.providerUid = email;
        profile.email = email;
        profile.emailVerified = true;
        profile.displayName = email.section(QLatin1Char('@'), 0, 0);
        store.signIn(profile, QDateTime::currentDateTimeUtc());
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
        if (parser->isSet(QStringLiteral("clipboard")))
            QGuiApplication::clipboard()->setText(parser->value(QStringLiteral("clipboard")));
        for (const QString &f : parser->values(QStringLiteral("favourite")))
            app::Globals::userFavourites().addFavourite(
                f.section(QLatin1Char(':'), 0, 0).toInt(), f.section(QLatin1Char(':'), 1));
        if (parser->isSet(QStringLiteral("caller")))
            actAs(*identity, parser->value(QStringLiteral("caller")));
        if (parser->isSet(QStringLiteral("seed"))) {
            bool seeded = false;
            try {
                auto seeding = seed(parser->value(QStringLiteral("seed")));
                seeded = co_await seeding;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "Seeding failed: %s\n", e.what());
            }
            if (!seeded) {
                *code = 1;
                QCoreApplication::quit();
                co_return;
            }
        }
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
        if (parser->isSet(QStringLiteral("removal-dialog"))) {
            QQmlComponent component(engine->qmlEngine());
            component.setData("import Norvind.Utils\nRemoveFavouriteDialog {}", QUrl());
            QObject *dialog = component.create();
            if (!dialog) {
                std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            } else {
                dialog->setParent(engine->window());
                dialog->setProperty("parent", QVariant::fromValue(engine->window()->contentItem()));
                QMetaObject::invokeMethod(dialog, "open");
            }
        }
        const QStringList taps = parser->values(QStringLiteral("tap"));
        const QString press = parser->value(QStringLiteral("press"));
        int at = parser->value(wait).toInt();
        for (const QString &t : taps) {
            QTimer::singleShot(at, [engine, t] { tap(engine->window(), t, false); });
            at += 700;
        }
        const QString rightTap = parser->value(QStringLiteral("right-tap"));
        if (!rightTap.isEmpty()) {
            QTimer::singleShot(at, [engine, rightTap] { tap(engine->window(), rightTap, false, true); });
            at += 700;
        }
        if (!press.isEmpty()) {
            QTimer::singleShot(at, [engine, press] { tap(engine->window(), press, true); });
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
