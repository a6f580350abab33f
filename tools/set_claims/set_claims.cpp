// Command-line tool: sets or removes custom claims of a user of the embedded identity service, found
// by e-mail address or uid in the services' data folder. Example:
//   set_claims --data-folder DIR --email someone@example.com --claim role=admin
#include <firebase/auth_store.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>

#include <exception>

using norvind::firebase::AuthStore;
using norvind::firebase::StoredUser;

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
    parser.addOptions({ folder, email, uid, claim, unset });
    parser.process(app);

    const QString dir = parser.value(folder);
    if (dir.isEmpty() || parser.isSet(email) == parser.isSet(uid)) {
        err << "set_claims: give --data-folder and exactly one of --email and --uid\n";
        return 2;
    }
    if (!QFileInfo(QDir(dir).filePath(AuthStore::fileName())).isFile()) {
        err << "set_claims: no identity database in " << dir << "\n";
        return 1;
    }
    try {
        AuthStore store(dir);
        StoredUser user;
        if (parser.isSet(uid)) {
            const auto found = store.userByUid(parser.value(uid));
            if (!found) {
                err << "set_claims: no user with that uid\n";
                return 1;
            }
            user = *found;
        } else {
            const auto found = store.usersByEmail(parser.value(email));
            if (found.size() != 1) {
                err << "set_claims: " << (found.isEmpty() ? "no user" : "several users")
                    << " with that e-mail address; use --uid\n";
                return 1;
            }
            user = found.first();
        }
        QJsonObject claims = user.customClaims;
        for (const QString &pair : parser.values(claim)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                err << "set_claims: a claim is name=value, got \"" << pair << "\"\n";
                return 2;
            }
            claims.insert(pair.left(eq), pair.mid(eq + 1));
        }
        for (const QString &name : parser.values(unset))
            claims.remove(name);
        store.setCustomClaims(user.uid, claims);
        out << user.uid << " " << QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))
            << "\n";
        return 0;
    } catch (const std::exception &e) {
        err << "set_claims: " << e.what() << "\n";
        return 1;
    }
}
