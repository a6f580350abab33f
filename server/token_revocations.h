// The server ID tokens refused before they expire, as this instance knows them: those of a deleted
// user, of a session that signed out, and of a user whose claims changed since the token was
// issued. Every instance keeps them in memory, read from the database when it (re)connects and then
// followed through the PostgreSQL channel "norvind_identity", on a session of their own; the
// identity service checks every presented token against them and the WebSockets end the callers
// they name.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace norvind::firebase {
class WorkerThread;
}

namespace norvind::server {

class TokenRevocations : public QObject {
    Q_OBJECT
public:
    // The channel's name and a notification's form: "<subject> <valid after>".
    static constexpr const char *kChannel = "norvind_identity";
    static QString userSubject(const QString &uid) { return QStringLiteral("uid:") + uid; }
    static QString sessionSubject(const QString &sid) { return QStringLiteral("sid:") + sid; }
    // How long the database keeps a revocation: far longer than any ID token lives.
    static constexpr qint64 kKeptMs = qint64(24) * 3600 * 1000;
    // valid_after of a subject none of whose tokens is valid any more.
    static constexpr qint64 kNever = qint64(1) << 62;

    // Without a connection string only the revocations noted here count (the tests' in-process
    // services).
    explicit TokenRevocations(const QString &conninfo = {}, QObject *parent = nullptr);
    ~TokenRevocations() override;

    // Whether a token of the user and session, issued at issuedAt (seconds), is refused.
    bool refuses(const QString &uid, const QString &sessionId, qint64 issuedAt) const;
    // A revocation made through this instance: in force here at once, before its notification.
    void note(const QString &subject, qint64 validAfter);

Q_SIGNALS:
    // Tokens of the subject issued before a time are refused from now on; an empty subject: the
    // revocations were read again (some may be new).
    void revoked(const QString &subject);

private:
    class Follower;
    void replaceAll(QHash<QString, qint64> all);
    QHash<QString, qint64> validAfter_;
    QHash<QString, qint64> notedAt_; // when each revocation was noted here (ms)
    std::unique_ptr<firebase::WorkerThread> worker_;
    Follower *follower_ = nullptr; // lives on the worker thread
};

} // namespace norvind::server
