// Following the revoked tokens on a session of their own.
#include "token_revocations.h"

#include "logging.h"

#include <docstore/postgres/postgres_connection.h>
#include <firebase/worker_thread.h>

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace norvind::server {

using docstore::postgres::Connection;

namespace {

// The revocations in force.
QHash<QString, qint64> readAll(Connection &db)
{
    // Only rows not yet expired are read: an expired row refuses no token that is still valid.
    const docstore::postgres::Result rows
        = db.exec("SELECT subject, valid_after FROM server_token_revocations WHERE expires_at > $1",
            { QDateTime::currentMSecsSinceEpoch() });
    QHash<QString, qint64> all;
    for (int i = 0; i < rows.rows(); ++i)
        all.insert(rows.text(i, 0), rows.int64(i, 1));
    return all;
}

} // namespace

// Runs on the worker thread: keeps its session listening, reads every revocation in force when
// the session (re)starts, and hands what it learns to the owner's thread.
class TokenRevocations::Follower {
public:
    // The follower is built on the worker thread, and its timer and notifier are parented to
    // context, so they live and fire there.
    Follower(QString conninfo, TokenRevocations *owner, QObject *context)
        : conninfo_(std::move(conninfo))
        , owner_(owner)
        , context_(context)
    {
        retry_ = new QTimer(context_);
        retry_->setSingleShot(true);
        retry_->setInterval(2000);
        // The timer is single-shot, so each failed start or lost session schedules exactly one
        // retry 2 seconds later.
        QObject::connect(retry_, &QTimer::timeout, context_, [this] { start(); });
        start();
    }

    ~Follower()
    {
        // The notifier is deleted here, before db_ is destroyed with the members, so it never
        // watches a closed socket.
        delete notifier_;
        delete retry_;
    }
    Follower(const Follower &) = delete;
    Follower &operator=(const Follower &) = delete;

private:
    void start()
    {
        QHash<QString, qint64> all;
        try {
            // The first start opens the session; later starts reconnect the existing one.
            if (!db_)
                db_ = std::make_unique<Connection>(conninfo_);
            else if (!db_->isOk() && !db_->reconnect())
                throw firebase::FirebaseException(
                    QStringLiteral("unavailable"), QStringLiteral("no database"));
            // Listening before reading: a revocation made in between is read, or notified, or both.
            db_->execScript("LISTEN norvind_identity");
            all = readAll(*db_);
        } catch (const std::exception &error) {
            // Logged and retried by the timer; the owner keeps the revocations it already has.
            qCWarning(lcServer).noquote()
                << "identity: revoked tokens cannot be followed yet:" << error.what();
            retry_->start();
            return;
        }
        // Each successful start replaces the owner's whole set, recovering revocations missed
        // while the session was down.
        post([all](TokenRevocations *owner) { owner->replaceAll(all); });
        // The old notifier is replaced because a reconnect can change the socket.
        delete notifier_;
        notifier_ = new QSocketNotifier(db_->socket(), QSocketNotifier::Read, context_);
        QObject::connect(notifier_, &QSocketNotifier::activated, context_, [this] { read(); });
    }

    void read()
    {
        const QList<docstore::postgres::Notification> notes = db_->takeNotifications();
        for (const docstore::postgres::Notification &note : notes) {
            const QString subject = note.payload.section(QLatin1Char(' '), 0, 0);
            // The payload is "subject validAfter": "sid:s1 42" gives subject "sid:s1" and 42, and
            // a missing number gives 0.
            const qint64 validAfter = note.payload.section(QLatin1Char(' '), 1, 1).toLongLong();
            if (!subject.isEmpty())
                post([subject, validAfter](TokenRevocations *owner) { owner->note(subject, validAfter); });
        }
        // The session is checked after the notes are taken, so notes already received still apply.
        if (!db_->isOk()) {
            // Notifications sent while the session is gone are lost: all is read again.
            notifier_->setEnabled(false);
            retry_->start();
        }
    }

    void post(std::function<void(TokenRevocations *)> apply)
    {
        // The call is queued to the owner's thread. The captured QPointer drops the call if the
        // owner is gone by the time it runs.
        QMetaObject::invokeMethod(
            owner_.data(),
            [owner = owner_, apply] {
                if (owner)
                    apply(owner.data());
            },
            Qt::QueuedConnection);
    }

    QString conninfo_;
    QPointer<TokenRevocations> owner_;
    QObject *context_;
    std::unique_ptr<Connection> db_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *retry_ = nullptr;
};

TokenRevocations::TokenRevocations(const QString &conninfo, QObject *parent)
    : QObject(parent)
{
    // Without conninfo there is no follower, and refuses answers only from what note records.
    if (conninfo.isEmpty())
        return;
    // Known before the first request; the follower reads them again once it listens.
    try {
        // Read synchronously on the constructing thread so the first requests are checked; a
        // failure is only logged, and the follower fills the set in later.
        Connection db(conninfo);
        validAfter_ = readAll(db);
    } catch (const std::exception &error) {
        qCWarning(lcServer).noquote() << "identity: revoked tokens not read yet:" << error.what();
    }
    worker_ = std::make_unique<firebase::WorkerThread>(QStringLiteral("identity notifications"));
    // The follower is created on the worker thread, with that worker's receiver as context.
    worker_->post([this, conninfo, context = worker_->receiver()] {
        follower_ = new Follower(conninfo, this, context);
    });
}

TokenRevocations::~TokenRevocations()
{
    if (!worker_)
        return;
    // The follower is deleted on its own thread, where its timer and notifier live, and is posted
    // before the worker shuts down.
    worker_->post([this] {
        delete follower_;
        follower_ = nullptr;
    });
    worker_->shutdown();
}

bool TokenRevocations::refuses(const QString &uid, const QString &sessionId, qint64 issuedAt) const
{
    // A token is refused by its user's subject or its session's subject when it was issued before
    // that subject's validAfter. With validAfter 100, issuedAt 99 is refused and 100 passes.
    // Tokens without a session are checked only against the user.
    const auto user = validAfter_.constFind(userSubject(uid));
    if (user != validAfter_.cend() && issuedAt < *user)
        return true;
    if (sessionId.isEmpty())
        return false;
    const auto session = validAfter_.constFind(sessionSubject(sessionId));
    return session != validAfter_.cend() && issuedAt < *session;
}

void TokenRevocations::note(const QString &subject, qint64 validAfter)
{
    // operator[] inserts 0 for an unknown subject. Only a larger value is taken, so a late or
    // repeated notice never lowers a revocation.
    qint64 &known = validAfter_[subject];
    if (validAfter <= known)
        return;
    known = validAfter;
    // notedAt_ remembers when this instance learned the value, so replaceAll keeps it for a while.
    notedAt_.insert(subject, QDateTime::currentMSecsSinceEpoch());
    // revoked is emitted only when the value was raised.
    Q_EMIT revoked(subject);
}

void TokenRevocations::replaceAll(QHash<QString, qint64> all)
{
    // What this instance noted itself stays until the database's answer holds it too, for as long as
    // the database keeps a revocation.
    const qint64 kept = QDateTime::currentMSecsSinceEpoch() - kKeptMs;
    for (auto it = notedAt_.begin(); it != notedAt_.end();) {
        if (it.value() < kept) {
            it = notedAt_.erase(it);
            continue;
        }
        const qint64 local = validAfter_.value(it.key());
        // For a subject still kept, the larger of the local and database values wins: database 50
        // and local 80 give 80.
        if (all.value(it.key()) < local)
            all.insert(it.key(), local);
        ++it;
    }
    validAfter_ = std::move(all);
    // An empty subject tells listeners that the whole set changed, not one subject.
    Q_EMIT revoked(QString());
}

} // namespace norvind::server
