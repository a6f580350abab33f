// A stand-in for the application library, loaded by the engine in the host's tests. It prints the
// arguments it gets and behaves as NORVIND_TEST_APP_MODE says: "show" (mount a root view), "wait"
// (mount nothing), "close" (mount, then close the top-level window once it is shown), "fail-now"
// and "fail-later" (report a start-up failure at once or from the loop).
#include <engine/engine.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// Closes the first top-level window that is shown, as a user would.
class CloseWhenShown : public QObject {
public:
    CloseWhenShown(QWindow *content)
        : QObject(content)
        , content_(content)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Show && window && window != content_ && !window->parent()) {
            std::printf("SHOWN\n");
            std::fflush(stdout);
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
        return false;
    }

private:
    QWindow *content_;
};

} // namespace

extern "C" {

Q_DECL_EXPORT void norvind_register_platform_implementations(norvind::engine::Engine *)
{ }

Q_DECL_EXPORT void norvind_entry_main(norvind::engine::Engine *engine, const QStringList *arguments)
{
    std::printf("ARGC %d\n", int(arguments->size()));
    for (const QString &argument : *arguments)
        std::printf("ARG %s\n", argument.toUtf8().toHex().constData());
    std::fflush(stdout);

    const QByteArray mode = qgetenv("NORVIND_TEST_APP_MODE");
    if (mode == "fail-now") {
        engine->reportStartupFailure(QStringLiteral("the test step"), QStringLiteral("it fails at once"));
        return;
    }
    if (mode == "fail-later") {
        QTimer::singleShot(0, engine, [engine] {
            engine->reportStartupFailure(QStringLiteral("the test step"), QStringLiteral("it fails later"));
        });
        return;
    }
    if (mode == "wait")
        return;
    if (mode == "close")
        qGuiApp->installEventFilter(new CloseWhenShown(engine->window()));
    engine->mountRoot(QUrl(QStringLiteral("qrc:/test_app/Root.qml")));
}
}
