// The document store of norvind-server: reads and writes over HTTP, listeners over the client's one
// WebSocket. The rules and triggers run on the server; a request carries the signed-in user's token
// and never names a caller.
#pragma once

#include "firebase/firestore_backend.h"
#include "firebase/remote/remote_connection.h"
#include "firebase/remote/remote_listen_channel.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace norvind::firebase {

// Listeners survive a dropped connection: they get a fresh snapshot once it is back (one equal to
// the last delivered is not delivered again). A listener that has had no first snapshot when a
// connection round reaches no server ends with "unavailable", so a screen shows its error state
// instead of waiting.
class RemoteFirestore final : public QObject, public FirestoreBackend {
    Q_OBJECT
public:
    explicit RemoteFirestore(std::shared_ptr<RemoteConnection> connection, QObject *parent = nullptr);
    ~RemoteFirestore() override;

    QCoro::Task<RawDocument> getDocument(RequestContext context, QString path) override;
    QCoro::Task<QList<RawDocument>> runQuery(RequestContext context, QuerySpec query) override;
    QCoro::Task<qint64> countQuery(RequestContext context, QuerySpec query) override;
    QCoro::Task<WriteOutcome> write(RequestContext context, WriteRequest request) override;
    quint64 listenQuery(RequestContext context, QuerySpec query, QObject *receiver, QueryCallback onNext,
        ErrorCallback onError) override;
    quint64 listenDocument(RequestContext context, QString path, QObject *receiver, DocumentCallback onNext,
        ErrorCallback onError) override;
    void removeListener(quint64 id) override;
    bool isListenerActive(quint64 id) const override;

    // The server holds the rules and triggers: installing them here is a wiring mistake and throws
    // std::logic_error.
    void setAccessRule(AccessRule rule) override;
    void addTrigger(QString pattern, Trigger trigger) override;
    QCoro::Task<void> waitForTriggers() override;

    RemoteConnection &connection() const { return *connection_; }
    RemoteListenChannel &channel() { return channel_; }

private:
    struct Listener {
        QPointer<QObject> receiver;
        bool hasReceiver = false;
        QueryCallback onQuery;
        DocumentCallback onDocument;
        ErrorCallback onError;
        bool delivered = false;
        QList<RawDocument> last;
    };
    quint64 listen(QJsonObject target, QObject *receiver, Listener listener);
    void deliver(quint64 id, const QJsonObject &message);
    void fail(quint64 id, const FirebaseException &error);

    std::shared_ptr<RemoteConnection> connection_;
    RemoteListenChannel channel_;
    QHash<quint64, Listener> listeners_;
};

} // namespace norvind::firebase
