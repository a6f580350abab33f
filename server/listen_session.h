// One client's WebSocket on /v1/listen: its verified caller (set by "auth" messages), its live
// listeners on the document store (at most the limit per connection), its topic subscriptions with
// the messages published to them and the snapshots and errors sent to it. A connection that has not
// authenticated, listened or subscribed within a short time is closed.
#pragma once

#include "services.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvind::server {

class WebSocket;

class ListenSession : public QObject {
    Q_OBJECT
public:
    // Takes the socket.
    ListenSession(WebSocket *socket, Services &services, QObject *parent);
    ~ListenSession() override;

private:
    struct Listener {
        quint64 storeId = 0;
        QJsonObject request; // the listen message, to start it again for a new caller
    };
    void onMessage(const QString &text);
    void authenticate(const QJsonObject &message);
    // The connection's caller from now on, with the token that names it: when it changes, every
    // listener starts again for the new caller.
    void setCaller(std::optional<firebase::CallerIdentity> caller, QByteArray token);
    // The caller's token expired or was revoked: the connection goes on anonymous, and is told.
    void endCaller(const QString &why);
    void onRevoked(const QString &subject);
    void listen(qint64 id, const QJsonObject &message);
    void unlisten(qint64 id);
    void subscribe(const QJsonObject &message);
    void unsubscribe(const QJsonObject &message);
    QCoro::Task<> catchUp(QStringList topics, std::optional<qint64> since);
    // Sends the error as clientError() words it; what names the failed message in the log.
    void sendError(std::optional<qint64> id, const std::exception &error, const QString &what);
    void send(const QJsonObject &message);
    // The documents of a query snapshot as a JSON array.
    const QByteArray &encodedDocuments(const QList<firebase::RawDocument> &docs);
    // Sends a listener's snapshot ({"type": "snapshot", "id": id, <field>: body}), or holds it while
    // the client has not taken what was sent before: it then replaces the listener's snapshot held
    // before, and goes once the client has taken enough.
    void sendSnapshot(qint64 id, const char *field, const QByteArray &body);
    void sendHeld();
    void dropHeld(qint64 id);

    WebSocket *socket_;
    Services &services_;
    std::optional<firebase::CallerIdentity> caller_;
    QByteArray token_; // the caller's ID token, checked again when tokens are revoked
    QTimer expiry_; // ends the caller when its token expires
    QHash<qint64, Listener> listeners_;
    struct HeldSnapshot {
        QByteArray head; // up to the documents, which are shared with the other listeners' snapshots
        QByteArray body;
        qint64 size() const { return head.size() + body.size() + 1; }
    };
    QHash<qint64, HeldSnapshot> held_; // by listener id
    QList<qint64> heldOrder_; // the listeners in the order their snapshots were first held
    qint64 heldBytes_ = 0;
    qint64 replacedBytes_ = 0; // of held snapshots a newer one replaced, since the client last caught up
    QTimer unidentified_;
    QString rateKey_;
};

} // namespace norvind::server
