// Cloud storage bridge: uploads a local file under a path and gives an object's download address,
// from the default app's embedded bucket. Before the app is set up requests get "unavailable".
#include "plugins/native/firebase_bridge.h"
#include "plugins/native/registrations.h"

#include <firebase/storage.h>

#include <QVariantMap>

namespace norvind::plugins::native {

namespace {

QString stateName(firebase::TaskState state)
{
    switch (state) {
    case firebase::TaskState::Running:
        return QStringLiteral("running");
    case firebase::TaskState::Paused:
        return QStringLiteral("paused");
    case firebase::TaskState::Success:
        return QStringLiteral("success");
    case firebase::TaskState::Canceled:
        return QStringLiteral("canceled");
    case firebase::TaskState::Error:
        break;
    }
    return QStringLiteral("error");
}

} // namespace

void registerStorageBridge(engine::PluginRegistrar *registrar)
{
    setMethodHandler(registrar, channel::kStorage, [](const MethodCall &call, const engine::Reply &reply) {
        const QString path = call.argument(QStringLiteral("path")).toString();
        if (call.method == QLatin1String("putFile")) {
            const QString file = call.argument(QStringLiteral("file")).toString();
            replyWhenDone(reply, [path, file]() -> QCoro::Task<QVariant> {
                const firebase::TaskSnapshot s
                    = co_await firebase::FirebaseStorage::instance().ref(path).putFile(file);
                co_return QVariantMap { { QStringLiteral("state"), stateName(s.state) },
                    { QStringLiteral("bytesTransferred"), s.bytesTransferred },
                    { QStringLiteral("totalBytes"), s.totalBytes },
                    { QStringLiteral("fullPath"), s.fullPath } };
            });
        } else if (call.method == QLatin1String("getDownloadURL")) {
            replyWhenDone(reply, [path]() -> QCoro::Task<QVariant> {
                const QUrl url = co_await firebase::FirebaseStorage::instance().ref(path).getDownloadURL();
                co_return url.toString();
            });
        } else {
            reply.send(unimplementedReply(call));
        }
    });
}

} // namespace norvind::plugins::native
