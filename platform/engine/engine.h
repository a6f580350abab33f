// The toolkit engine: a QML engine and one Qt Quick window, the app library it runs, the plug-in
// registrars and message channels, and the frame and font hooks the host window relies on.
#pragma once

#include "engine/channels.h"
#include "engine/project.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

class QLibrary;

namespace norvind::engine {

class Engine;

// What a native plug-in registers through: its identifier and the engine's channels.
class PluginRegistrar {
public:
    PluginRegistrar(Engine *engine, QString identifier)
        : engine_(engine)
        , id_(std::move(identifier))
    { }
    const QString &identifier() const { return id_; }
    Engine *engine() const { return engine_; }
    void setMessageHandler(const QString &channel, MessageHandler handler);

private:
    Engine *engine_;
    QString id_;
};

// The two C entry points the app library exports.
using RegisterImplementationsFn = void (*)(Engine *engine);
using EntrypointFn = void (*)(Engine *engine, const QStringList *arguments);
inline constexpr const char *kRegisterImplementationsSymbol = "norvind_register_platform_implementations";
inline QString entrypointSymbol(const QString &name)
{
    return QStringLiteral("norvind_entry_") + (name.isEmpty() ? QStringLiteral("main") : name);
}

class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(ProjectDescription project, QObject *parent = nullptr);
    ~Engine() override;

    // Starts loading Qt Quick's module, and the modules the project's ahead file imports, on the QML
    // loader thread at once, before the host makes its window; the next engine to start takes the
    // QML engine made here. Needs the application object.
    static void prepare(const ProjectDescription &project);
    // Creates the QML engine (or takes the prepared one) and the window; false when the toolkit
    // could not start.
    bool start(int width, int height);
    // Loads the app library and runs its registration, then its entry point. False (with
    // startupError() set) when the library or its symbols are missing.
    bool runApplication();

    const ProjectDescription &project() const { return project_; }
    QQmlEngine *qmlEngine() const;
    QQuickWindow *window() const;

    // The registrar for a plug-in identifier; registration order is kept.
    PluginRegistrar *registrarForPlugin(const QString &identifier);
    QStringList registeredPlugins() const;

    ChannelRegistry &channels() { return channels_; }
    void sendMessage(const QString &channel, const QByteArray &message, Reply::Callback callback)
    {
        channels_.send(channel, message, std::move(callback));
    }

    // Called once, when the next frame has been produced (the first frame after the root is mounted).
    void setNextFrameCallback(std::function<void()> callback);
    // True once a frame has been shown on the screen (firstFramePresented() has been emitted).
    bool hasPresentedFirstFrame() const { return framePresented_; }
    void reloadSystemFonts();
    void forceRedraw();

    // Application side: mounts the root view from a QML component; false (with mountError()) when
    // the component cannot be built.
    bool mountRoot(const QUrl &component);
    QString mountError() const { return mountError_; }
    QQuickItem *rootItem() const { return root_; }
    // Application side: the start-up failed at a named step; the host is told and nothing is shown.
    void reportStartupFailure(const QString &step, const QString &cause);
    QString startupError() const { return startupError_; }
    bool rootMounted() const { return root_ != nullptr; }

Q_SIGNALS:
    void startupFailed(const QString &line);
    void rootMountedChanged();
    void systemFontsReloaded();
    // The first frame is on the screen: work that the first screen does not need can start.
    void firstFramePresented();

private:
    void produceFirstFrame();
    void fireFrameCallback();
    void onFrameSwapped();
    void settleFontChanges();

    ProjectDescription project_;
    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<QQmlComponent> quickAhead_; // loads Qt Quick's module ahead of the first view
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> root_;
    std::unique_ptr<QLibrary> appLibrary_;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
    ChannelRegistry channels_;
    std::function<void()> nextFrame_;
    bool firstFrameDone_ = false;
    bool framePresented_ = false;
    QString startupError_;
    QString mountError_;
    QStringList arguments_;
};

} // namespace norvind::engine
