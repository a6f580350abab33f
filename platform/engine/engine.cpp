#include "engine/engine.h"

#include "engine/logging.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibrary>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtGui/private/qfontdatabase_p.h>
#include <QtQuick/private/qquickwindow_p.h>

namespace norvind::engine {

namespace {

// Whether the window's frames come from Qt's basic software render loop (the software backend,
// unless its threaded loop is asked for): it draws a frame on this thread the moment the window is
// exposed, before anything else runs.
bool drawsOnExposure(QQuickWindow *window)
{
    const QSGRendererInterface *renderer = window->rendererInterface();
    return renderer && renderer->graphicsApi() == QSGRendererInterface::Software
        && qgetenv("QSG_RENDER_LOOP") != "threaded";
}

// Loads Qt Quick's module (its types, plug-in and the modules it imports) on the QML loader thread,
// idle until then; with the project's ahead file, the modules that file imports too (the ones its
// first views need), so their plug-ins load while the host still makes its window.
std::unique_ptr<QQmlComponent> loadQuickAhead(QQmlEngine *qml, const QString &projectAhead)
{
    const QUrl url = QFileInfo::exists(projectAhead)
        ? QUrl::fromLocalFile(projectAhead)
        : QUrl(QStringLiteral("qrc:/norvind/engine/QuickAhead.qml"));
    return std::make_unique<QQmlComponent>(qml, url, QQmlComponent::Asynchronous);
}

// What Engine::prepare() made, until an engine starts and takes it; it belongs to the application
// object meanwhile, so it goes with it if no engine ever starts.
class Prepared : public QObject {
public:
    Prepared(QObject *app, const QString &projectAhead)
        : QObject(app)
        , qml(std::make_unique<QQmlEngine>())
        , quickAhead(loadQuickAhead(qml.get(), projectAhead))
    { }
    ~Prepared() override { quickAhead.reset(); } // the component goes before its engine

    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<QQmlComponent> quickAhead;
};

QPointer<Prepared> &prepared()
{
    static QPointer<Prepared> made;
    return made;
}

} // namespace

void Engine::prepare(const ProjectDescription &project)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app && !prepared())
        prepared() = new Prepared(app, project.aheadPath);
}

void PluginRegistrar::setMessageHandler(const QString &channel, MessageHandler handler)
{
    engine_->channels().setHandler(channel, std::move(handler));
}

Engine::Engine(ProjectDescription project, QObject *parent)
    : QObject(parent)
    , project_(std::move(project))
    , channels_(this)
{ }

Engine::~Engine()
{
    // The root and the window go before the QML engine that created them.
    delete root_.data();
    window_.reset();
    quickAhead_.reset();
    qml_.reset();
}

bool Engine::start(int width, int height)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    if (const std::unique_ptr<Prepared> made { std::exchange(prepared(), nullptr).data() }) {
        qml_ = std::move(made->qml);
        quickAhead_ = std::move(made->quickAhead);
    } else {
        // Qt Quick loads while the window is made and the application's library loads.
        qml_ = std::make_unique<QQmlEngine>();
        quickAhead_ = loadQuickAhead(qml_.get(), project_.aheadPath);
    }
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(width, height);
    // The content keeps the window's size.
    connect(window_.get(), &QQuickWindow::widthChanged, this, [this] {
        if (root_)
            root_->setWidth(window_->width());
    });
    connect(window_.get(), &QQuickWindow::heightChanged, this, [this] {
        if (root_)
            root_->setHeight(window_->height());
    });
    connect(window_.get(), &QQuickWindow::frameSwapped, this, &Engine::onFrameSwapped, Qt::QueuedConnection);
    return true;
}

QQmlEngine *Engine::qmlEngine() const
{
    return qml_.get();
}
QQuickWindow *Engine::window() const
{
    return window_.get();
}

bool Engine::runApplication()
{
    appLibrary_ = std::make_unique<QLibrary>(project_.appLibraryPath);
    if (!appLibrary_->load()) {
        startupError_
            = QStringLiteral("cannot load %1: %2").arg(project_.appLibraryPath, appLibrary_->errorString());
        return false;
    }
    auto registerFn
        = reinterpret_cast<RegisterImplementationsFn>(appLibrary_->resolve(kRegisterImplementationsSymbol));
    const QByteArray entryName = entrypointSymbol(project_.entrypoint).toUtf8();
    auto entryFn = reinterpret_cast<EntrypointFn>(appLibrary_->resolve(entryName.constData()));
    if (!registerFn || !entryFn) {
        startupError_ = QStringLiteral("%1 lacks its entry points").arg(project_.appLibraryPath);
        return false;
    }
    arguments_ = project_.entrypointArguments;
    registerFn(this);
    entryFn(this, &arguments_);
    return true;
}

PluginRegistrar *Engine::registrarForPlugin(const QString &identifier)
{
    for (auto &r : registrars_)
        if (r->identifier() == identifier)
            return r.get();
    registrars_.push_back(std::make_unique<PluginRegistrar>(this, identifier));
    return registrars_.back().get();
}

QStringList Engine::registeredPlugins() const
{
    QStringList out;
    for (const auto &r : registrars_)
        out << r->identifier();
    return out;
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    nextFrame_ = std::move(callback);
    if (root_ && !firstFrameDone_)
        QTimer::singleShot(0, this, &Engine::produceFirstFrame);
}

void Engine::fireFrameCallback()
{
    firstFrameDone_ = true;
    if (auto cb = std::exchange(nextFrame_, nullptr))
        cb();
}

void Engine::onFrameSwapped()
{
    fireFrameCallback();
    // A frame drawn offscreen for the host is not on the screen yet; the first one the exposed
    // window swaps is.
    if (!framePresented_ && window_ && window_->isExposed()) {
        framePresented_ = true;
        Q_EMIT firstFramePresented();
    }
}

void Engine::produceFirstFrame()
{
    if (!window_ || !root_ || firstFrameDone_)
        return;
    if (window_->isVisible()) {
        // A shown window draws by itself once exposed (grabbing a shown but unexposed window
        // leaves a render timer behind in Qt 6.4); frameSwapped will follow.
        window_->update();
        return;
    }
    // The window is not shown yet.
    if (drawsOnExposure(window_.get())) {
        // Its first frame is drawn as it appears, before anything else runs, so it is shown at
        // once: a frame drawn offscreen first would paint the whole window twice and copy a
        // window-sized picture out.
        fireFrameCallback();
        return;
    }
    // Draw the first frame offscreen, so the host can show a window that already has content.
    const QImage frame = window_->grabWindow();
    if (frame.isNull()) {
        qCWarning(lcEngine) << "The first frame could not be drawn.";
        return;
    }
    fireFrameCallback();
}

void Engine::reloadSystemFonts()
{
    // Qt reads the system fonts again when its font database is invalidated; the fonts the
    // application added itself are registered again. Views relayout.
    QFontDatabasePrivate::instance()->invalidate();
    QFontDatabasePrivate::ensureFontDatabase();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->setFont(QGuiApplication::font());
    Q_EMIT systemFontsReloaded();
    forceRedraw();
}

void Engine::forceRedraw()
{
    if (window_)
        window_->update();
}

bool Engine::mountRoot(const QUrl &componentUrl)
{
    if (!qml_ || !window_)
        return false;
    if (!root_)
        settleFontChanges();
    QQmlComponent component(qml_.get(), componentUrl);
    if (component.isError()) {
        mountError_ = component.errorString().trimmed();
        return false;
    }
    QObject *obj = component.beginCreate(qml_->rootContext());
    auto *item = qobject_cast<QQuickItem *>(obj);
    if (!item) {
        delete obj;
        mountError_ = component.isError() ? component.errorString().trimmed()
                                          : QStringLiteral("the root is not a view");
        return false;
    }
    item->setParentItem(window_->contentItem());
    item->setSize(window_->size());
    component.completeCreate();
    root_ = item;
    Q_EMIT rootMountedChanged();
    if (nextFrame_)
        QTimer::singleShot(0, this, &Engine::produceFirstFrame);
    return true;
}

void Engine::settleFontChanges()
{
    // Fonts the application registered while it started (on any thread) mark the window's texts
    // for a second layout at its next frame. With no view in the window yet there is nothing to lay
    // out again: the window's font cache is dropped now, as it would be then, and the first frame
    // lays each text out once.
    QCoreApplication::sendPostedEvents(window_.get(), QEvent::MetaCall);
    QQuickWindowPrivate *window = QQuickWindowPrivate::get(window_.get());
    if (window->pendingFontUpdate) {
        QFont::cleanup();
        window->pendingFontUpdate = false;
    }
}

void Engine::reportStartupFailure(const QString &step, const QString &cause)
{
    startupError_ = QStringLiteral("Start-up failed at %1: %2").arg(step, cause);
    Q_EMIT startupFailed(startupError_);
}

} // namespace norvind::engine
