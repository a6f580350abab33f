// Document store bridge: reads and writes single documents of the default app's embedded store
// (its access rules apply). Before the app is set up every request gets the store's "unavailable".
#include "plugins/native/firebase_bridge.h"
#include "plugins/native/registrations.h"

#include <firebase/firestore.h>

#include <QVariantMap>

namespace norvind::plugins::native {

void registerDocumentStoreBridge(engine::PluginRegistrar *registrar)
{
    setMethodHandler(
        registrar, channel::kDocumentStore, [](const MethodCall &call, const engine::Reply &reply) {
            const QString path = call.argument(QStringLiteral("path")).toString();
            const QVariantMap data = call.argument(QStringLiteral("data")).toMap();
            const bool merge = call.argument(QStringLiteral("merge")).toBool();
            const QString method = call.method;
            if (method != QLatin1String("get") && method != QLatin1String("set")
                && method != QLatin1String("update") && method != QLatin1String("delete")
                && method != QLatin1String("add")) {
                reply.send(unimplementedReply(call));
                return;
            }
            replyWhenDone(reply, [method, path, data, merge]() -> QCoro::Task<QVariant> {
                const firebase::FirebaseFirestore store = firebase::FirebaseFirestore::instance();
                if (method == QLatin1String("get")) {
                    const firebase::DocumentSnapshot snapshot = co_await store.doc(path).get();
                    co_return QVariantMap { { QStringLiteral("exists"), snapshot.exists() },
                        { QStringLiteral("data"), snapshot.data() } };
                }
                if (method == QLatin1String("add")) {
                    const firebase::DocumentReference added = co_await store.collection(path).add(data);
                    co_return added.path();
                }
                if (method == QLatin1String("set"))
                    co_await store.doc(path).set(data, firebase::SetOptions { merge });
                else if (method == QLatin1String("update"))
                    co_await store.doc(path).update(data);
                else
                    co_await store.doc(path).remove();
                co_return QVariant();
            });
        });
}

} // namespace norvind::plugins::native
