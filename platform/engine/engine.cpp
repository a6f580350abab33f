#include "engine/engine.h"

#include "engine/logging.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibrary>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtGui/private/qfontdatabase_p.h>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgcontext_p.h>
#include <QtQuick/private/qsgrenderloop_p.h>

namespace norvind::engine {

namespace {

// Whether the window's frames come from Qt's basic software render loop, which draws on the GUI
// thread when the window is exposed (the software backend, unless its threaded loop is asked for).
bool drawsOnExposure(QQuickWindow *window)
{
    const QSGRenderLoop *loop = QQuickWindowPrivate::get(window)->windowManager;
    return loop && qstrcmp(loop->metaObject()->className(), "QSGSoftwareRenderLoop") == 0;
}

} // namespace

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
    qml_ = std::make_unique<QQmlEngine>();
    // Qt Quick's module (its types, plug-in and the modules it imports) loads on the QML loader
    // thread, idle until now, while the window is made and the application's library loads.
    quickAhead_ = std::make_unique<QQmlComponent>(
        qml_.get(), QUrl(QStringLiteral("qrc:/norvind/engine/QuickAhead.qml")), QQmlComponent::Asynchronous);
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
    // The window is not shown yet: make the first frame offscreen, so the host can show a window
    // whose content is ready.
    if (drawsOnExposure(window_.get())) {
        // This render loop paints on this thread as soon as the window is exposed, so only the
        // painting is left for then: the items are polished and the scene graph built here. A
        // grab would also paint into the window's backing store and copy the picture out (a
        // window-sized image of fresh memory) only for it to be thrown away.
        auto *d = QQuickWindowPrivate::get(window_.get());
        d->polishItems();
        d->syncSceneGraph();
        d->context->endSync();
        fireFrameCallback();
        return;
    }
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

void Engine::reportStartupFailure(const QString &step, const QString &cause)
{
    startupError_ = QStringLiteral("Start-up failed at %1: %2").arg(step, cause);
    Q_EMIT startupFailed(startupError_);
}

} // namespace norvind::engine
