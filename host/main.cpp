// Norvind: opens the window, starts the engine with the project folder "data" and the arguments,
// shows the window after the first frame and runs the loop.
#include <engine/view_controller.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    auto project = norvind::engine::ProjectDescription::fromFolder(QStringLiteral("data"));
    const QStringList args = QCoreApplication::arguments();
    project.entrypointArguments = args.mid(1);

    norvind::engine::ViewController controller(1280, 720, project);
    if (!controller.engine() || !controller.view())
        return 1;
    auto *engine = controller.engine();
    auto fail = [](const QString &line) {
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        QCoreApplication::exit(2);
    };
    if (!engine->startupError().isEmpty()) {
        std::fprintf(stderr, "%s\n", engine->startupError().toUtf8().constData());
        return 2;
    }
    QObject::connect(engine, &norvind::engine::Engine::startupFailed, fail);
    QWindow *window = controller.view();
    window->setTitle(QStringLiteral("Норвинд"));
    window->setPosition(10, 10);
    engine->setNextFrameCallback([window] { window->show(); });
    controller.forceRedraw();
    return app.exec();
}
