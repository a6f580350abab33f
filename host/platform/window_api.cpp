// The host's window layer on Qt: each window of a registered class is a QWindow whose events become
// the class procedure's messages.
#include "platform/window_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleHints>
#include <QWindow>
#include <cmath>
#include <set>

#ifdef NORVIND_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace norvind::host::platform {

namespace {

QHash<QString, WindowClass> &classes()
{
    static QHash<QString, WindowClass> table;
    return table;
}

std::function<int(const QPoint &)> &dpiOverride()
{
    static std::function<int(const QPoint &)> fn;
    return fn;
}

int dpiOf(const QScreen *screen)
{
    return screen ? int(std::lround(screen->devicePixelRatio() * 96.0)) : 96;
}

QRect toLogical(const QRect &native, qreal ratio)
{
    return QRect(int(native.x() / ratio), int(native.y() / ratio), int(native.width() / ratio),
        int(native.height() / ratio));
}

QRect toNative(const QRect &logical, qreal ratio)
{
    return QRect(int(logical.x() * ratio), int(logical.y() * ratio), int(logical.width() * ratio),
        int(logical.height() * ratio));
}

// A window of a registered class: its events are the procedure's messages.
class ClassWindow : public QWindow {
public:
    explicit ClassWindow(WindowProc proc)
        : proc_(proc)
    {
        connect(this, &QWindow::screenChanged, this, &ClassWindow::onScreenChanged);
    }

    LResult dispatch(unsigned message, WParam wparam, LParam lparam)
    {
        return proc_ ? proc_(this, message, wparam, lparam) : defWindowProc(this, message, wparam, lparam);
    }

    void *userData = nullptr;
    bool gone = false; // destroyed; deleted once control returns to the loop
    int dpi = 96;

protected:
    bool event(QEvent *event) override
    {
        if (gone)
            return QWindow::event(event);
        switch (event->type()) {
        case QEvent::Resize: {
            const bool handled = QWindow::event(event);
            const QRect client = clientRect(this);
            dispatch(msg::kSize, 0, LParam(client.width() & 0xFFFF) | LParam(client.height() & 0xFFFF) << 16);
            return handled;
        }
        case QEvent::Close:
            // The procedure decides; by default the window is destroyed, as on Win32.
            event->ignore();
            dispatch(msg::kClose, 0, 0);
            return true;
        case QEvent::WindowActivate:
            dispatch(msg::kActivate, 1, 0);
            break;
        case QEvent::ThemeChange:
            dispatch(msg::kColorSchemeChanged, 0, 0);
            break;
        default:
            break;
        }
        return QWindow::event(event);
    }

private:
    void onScreenChanged(QScreen *screen)
    {
        const int newDpi = dpiOf(screen);
        if (gone || newDpi == dpi)
            return;
        // The suggested rectangle keeps the origin and scales the size, as Windows suggests.
        const QRect now = toNative(geometry(), devicePixelRatio());
        const QRect suggested(now.topLeft(), QSize(now.width() * newDpi / dpi, now.height() * newDpi / dpi));
        dpi = newDpi;
        dispatch(msg::kDpiChanged, WParam(newDpi), reinterpret_cast<LParam>(&suggested));
    }

    WindowProc proc_;
};

std::set<ClassWindow *> &liveWindows()
{
    static std::set<ClassWindow *> windows;
    return windows;
}

ClassWindow *classWindow(WindowHandle window)
{
    for (ClassWindow *w : liveWindows())
        if (w == window)
            return w;
    return nullptr;
}

void broadcast(unsigned message)
{
    for (ClassWindow *w : liveWindows())
        QMetaObject::invokeMethod(
            w,
            [w, message] {
                if (classWindow(w) && !w->gone)
                    w->dispatch(message, 0, 0);
            },
            Qt::QueuedConnection);
}

// Desktop-wide notifications that Windows broadcasts to every top-level window: the colour scheme
// and the installed fonts.
class DesktopWatcher : public QObject {
public:
    explicit DesktopWatcher(QObject *parent)
        : QObject(parent)
    {
        qGuiApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        connect(qGuiApp->styleHints(), &QStyleHints::colorSchemeChanged, this,
            [] { broadcast(msg::kColorSchemeChanged); });
#endif
        QStringList folders;
        for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::FontsLocation))
            if (QDir(folder).exists())
                folders << folder;
        if (!folders.isEmpty())
            fonts_.addPaths(folders);
        connect(&fonts_, &QFileSystemWatcher::directoryChanged, this, [] { broadcast(msg::kFontChange); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
            broadcast(msg::kColorSchemeChanged);
        return false;
    }

private:
    QFileSystemWatcher fonts_;
};

void ensureDesktopWatcher()
{
    static QPointer<DesktopWatcher> watcher;
    if (!watcher && qGuiApp)
        watcher = new DesktopWatcher(qGuiApp);
}

} // namespace

bool registerClass(const WindowClass &windowClass)
{
    if (windowClass.className.isEmpty() || classes().contains(windowClass.className))
        return false;
    classes().insert(windowClass.className, windowClass);
    return true;
}

bool unregisterClass(const QString &className)
{
    return classes().remove(className) > 0;
}

WindowHandle createWindow(const QString &className, const QString &title, unsigned, int x, int y, int width,
    int height, void *createParam)
{
    const auto it = classes().constFind(className);
    if (it == classes().constEnd() || !qGuiApp)
        return nullptr;
    ensureDesktopWatcher();
    auto *window = new ClassWindow(it->proc);
    liveWindows().insert(window);
    window->setTitle(title);
    QScreen *screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->setScreen(screen);
    window->dpi = dpiOf(screen);
    window->setGeometry(toLogical(QRect(x, y, width, height), window->devicePixelRatio()));
    CreateParams params { createParam };
    window->dispatch(msg::kNcCreate, 0, reinterpret_cast<LParam>(&params));
    return window;
}

bool destroyWindow(WindowHandle handle)
{
    ClassWindow *window = classWindow(handle);
    if (!window || window->gone)
        return false;
    window->hide();
    window->dispatch(msg::kDestroy, 0, 0);
    window->gone = true;
    liveWindows().erase(window);
    // Child windows belong to whoever created them; they must not go with this one.
    for (QObject *child : window->children())
        if (auto *childWindow = qobject_cast<QWindow *>(child)) {
            childWindow->setVisible(false);
            childWindow->setParent(nullptr);
        }
    window->deleteLater();
    return true;
}

bool isWindow(WindowHandle window)
{
    return classWindow(window) && !classWindow(window)->gone;
}

LResult defWindowProc(WindowHandle window, unsigned message, WParam, LParam)
{
    if (message == msg::kClose)
        destroyWindow(window);
    return 0;
}

LResult sendMessage(WindowHandle window, unsigned message, WParam wparam, LParam lparam)
{
    ClassWindow *w = classWindow(window);
    return w && !w->gone ? w->dispatch(message, wparam, lparam) : 0;
}

void setUserData(WindowHandle window, void *data)
{
    if (ClassWindow *w = classWindow(window))
        w->userData = data;
}

void *userData(WindowHandle window)
{
    ClassWindow *w = classWindow(window);
    return w ? w->userData : nullptr;
}

QRect clientRect(WindowHandle window)
{
    if (!window)
        return {};
    return QRect(QPoint(0, 0), toNative(window->geometry(), window->devicePixelRatio()).size());
}

void setParent(WindowHandle child, WindowHandle parent)
{
    if (!child)
        return;
    child->setParent(parent);
    // A child shows with its parent, as a Win32 child window does: showing it under a hidden parent
    // would make Qt Quick render into a window nobody sees.
    if (parent && parent->isVisible())
        child->setVisible(true);
}

void moveWindow(WindowHandle window, const QRect &rect, bool repaint)
{
    if (!window)
        return;
    window->setGeometry(toLogical(rect, window->devicePixelRatio()));
    // A Qt Quick window repaints through its own update(); a plain window through an update request
    // (whose timer Qt leaves running when a Quick window is deleted).
    if (repaint && !QMetaObject::invokeMethod(window, "update"))
        window->requestUpdate();
}

void setWindowPosition(WindowHandle window, const QRect &rect)
{
    if (window)
        window->setGeometry(toLogical(rect, window->devicePixelRatio()));
}

void setFocus(WindowHandle window)
{
    if (window)
        window->requestActivate();
}

bool showNormal(WindowHandle window)
{
    if (!window)
        return false;
    const bool wasVisible = window->isVisible();
    window->showNormal();
    for (QObject *child : window->children())
        if (auto *childWindow = qobject_cast<QWindow *>(child))
            childWindow->setVisible(true);
    return wasVisible;
}

int dpiForMonitorAt(const QPoint &point)
{
    if (dpiOverride())
        return dpiOverride()(point);
    QScreen *screen = QGuiApplication::screenAt(point);
    return dpiOf(screen ? screen : QGuiApplication::primaryScreen());
}

void setMonitorDpiOverride(std::function<int(const QPoint &)> dpiAt)
{
    dpiOverride() = std::move(dpiAt);
}

std::optional<std::uint32_t> readAppsUseLightTheme()
{
    const QByteArray forced = qgetenv("NORVIND_COLOR_SCHEME").trimmed().toLower();
    if (forced == "dark")
        return 0u;
    if (forced == "light")
        return 1u;
    if (!qGuiApp)
        return std::nullopt;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (qGuiApp->styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return 0u;
    case Qt::ColorScheme::Light:
        return 1u;
    default:
        break;
    }
#endif
    // The desktop's palette: a dark window colour means dark applications.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? 0u : 1u;
}

void setDarkTitleBar(WindowHandle window, bool dark)
{
    if (!window)
        return;
    const QByteArray variant = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    window->setProperty("_GTK_THEME_VARIANT", QString::fromLatin1(variant));
#ifdef NORVIND_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *c = x11->connection();
    auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    };
    const xcb_atom_t property = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property, utf8, 8,
        uint32_t(variant.size()), variant.constData());
    xcb_flush(c);
#endif
}

void setWindowIcon(WindowHandle window, const QString &path)
{
    if (window && !path.isEmpty())
        window->setIcon(QIcon(path));
}

QString titleBarVariant(WindowHandle window)
{
    return window ? window->property("_GTK_THEME_VARIANT").toString() : QString();
}

void postQuitMessage(int exitCode)
{
    QMetaObject::invokeMethod(
        qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

int runMessageLoop()
{
    // Only the quit message ends the loop, not Qt's own last-window rule.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return QCoreApplication::exec();
}

bool attachParentConsole()
{
    return true;
}

void initializeComApartment()
{ }
void uninitializeCom()
{ }

} // namespace norvind::host::platform
