// Command-line tool: sets or removes custom claims of a user of the embedded identity service, found
// by e-mail address or uid in the services' data folder, or of norvind-server's identity service in
// its PostgreSQL database. Examples:
//   set_claims --data-folder DIR --email someone@example.com --claim role=admin
//   set_claims --database "host=... dbname=..." --email someone@example.com --claim role=admin
#include <docstore/postgres/postgres_connection.h>
#include <firebase/embedded/auth_store.h>
#include <schema.h>
#include <user_store.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>

#include <exception>
#include <functional>
#include <memory>

using norvind::firebase::AuthStore;
using norvind::firebase::StoredUser;

namespace {

// The user records of one identity service, embedded or the server's.
struct Users {
    // Looks up one user by uid and yields nothing when there is no such uid.
    std::function<std::optional<StoredUser>(const QString &)> byUid;
    // Returns a list, because more than one user can share an e-mail address and main must detect
    // that case.
    std::function<QList<StoredUser>(const QString &)> byEmail;
    // main calls this once, with the complete claims object after all edits, not with a delta.
    std::function<void(const QString &, const QJsonObject &)> setClaims;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("set_claims"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sets custom claims of a user of the embedded identity service."));
    parser.addHelpOption();
    const QCommandLineOption folder(
        QStringLiteral("data-folder"), QStringLiteral("The services' data folder."), QStringLiteral("dir"));
    const QCommandLineOption email(
        QStringLiteral("email"), QStringLiteral("The user's e-mail address."), QStringLiteral("address"));
    const QCommandLineOption uid(
        QStringLiteral("uid"), QStringLiteral("The user's id."), QStringLiteral("uid"));
    const QCommandLineOption claim(QStringLiteral("claim"),
        QStringLiteral("A claim to set, as name=value (text). Repeatable."), QStringLiteral("name=value"));
    const QCommandLineOption unset(
        QStringLiteral("unset"), QStringLiteral("A claim to remove. Repeatable."), QStringLiteral("name"));
    const QCommandLineOption database(QStringLiteral("database"),
        QStringLiteral("norvind-server's PostgreSQL database (libpq connection string)."),
        QStringLiteral("conninfo"));
    parser.addOptions({ folder, email, uid, claim, unset, database });
    parser.process(app);

    const QString dir = parser.value(folder);
    // Each pair must differ in whether it is set: giving both --data-folder and --database, or
    // neither, makes the two sides equal. So does giving both or neither of --email and --uid.
    // Either case is a usage error and exits with 2.
    if (parser.isSet(folder) == parser.isSet(database) || parser.isSet(email) == parser.isSet(uid)) {
        err << "set_claims: give one of --data-folder and --database, and exactly one of --email and --uid\n";
        return 2;
    }
    // The embedded store's file is checked before anything opens it, so a wrong folder gets its
    // own message and exit code 1.
    if (!parser.isSet(database) && !QFileInfo(QDir(dir).filePath(AuthStore::fileName())).isFile()) {
        err << "set_claims: no identity database in " << dir << "\n";
        return 1;
    }
    try {
        // Both owners live for the whole try block because the lambdas in store hold raw pointers
        // to them. Moving these into the branches would leave those pointers dangling.
        std::unique_ptr<AuthStore> embedded;
        std::unique_ptr<norvind::docstore::postgres::Connection> server;
        Users store;
        if (parser.isSet(database)) {
            using norvind::server::UserStore;
            server = std::make_unique<norvind::docstore::postgres::Connection>(parser.value(database));
            // Runs on the new connection before any UserStore call goes through it.
            norvind::server::migrateServerTables(*server);
            auto *db = server.get();
            store.byUid = [db](const QString &id) { return UserStore::userByUid(*db, id); };
            store.byEmail = [db](const QString &address) { return UserStore::usersByEmail(*db, address); };
            store.setClaims
                = [db](const QString &id, const QJsonObject &c) { UserStore::setCustomClaims(*db, id, c); };
        } else {
            embedded = std::make_unique<AuthStore>(dir);
            auto *db = embedded.get();
            store.byUid = [db](const QString &id) { return db->userByUid(id); };
            store.byEmail = [db](const QString &address) { return db->usersByEmail(address); };
            store.setClaims = [db](const QString &id, const QJsonObject &c) { db->setCustomClaims(id, c); };
        }
        StoredUser user;
        if (parser.isSet(uid)) {
            const auto found = store.byUid(parser.value(uid));
            if (!found) {
                err << "set_claims: no user with that uid\n";
                return 1;
            }
            user = *found;
        } else {
            const auto found = store.byEmail(parser.value(email));
            // An ambiguous address is refused rather than guessed, and the message points to --uid
            // as the way to pick one user.
            if (found.size() != 1) {
                err << "set_claims: " << (found.isEmpty() ? "no user" : "several users")
                    << " with that e-mail address; use --uid\n";
                return 1;
            }
            user = found.first();
        }
        // Edits start from the user's current claims, so claims not named on the command line are
        // kept.
        QJsonObject claims = user.customClaims;
        for (const QString &pair : parser.values(claim)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            // indexOf gives -1 when there is no '=' and 0 when the name is empty, so "role" and
            // "=x" are both rejected. "role=" sets role to an empty string. "a=b=c" names a with
            // the value "b=c". Nothing is written yet when this exits.
            if (eq <= 0) {
                err << "set_claims: a claim is name=value, got \"" << pair << "\"\n";
                return 2;
            }
            // Values are always stored as JSON strings. A repeated name keeps the last value
            // given.
            claims.insert(pair.left(eq), pair.mid(eq + 1));
        }
        // Removals run after every set, so "--claim role=x --unset role" leaves no role claim.
        for (const QString &name : parser.values(unset))
            claims.remove(name);
        store.setClaims(user.uid, claims);
        // Echoes the uid and the claims as written, in compact JSON.
        out << user.uid << " " << QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))
            << "\n";
        return 0;
    } catch (const std::exception &e) {
        err << "set_claims: " << e.what() << "\n";
        return 1;
    }
}
