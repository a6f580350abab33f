// norvind-server: the hosted community over HTTP/1.1 and WebSockets (server/README.md). Opens the
// database, installs the community backend into the document store as the embedded program does,
// and serves until stopped. Prints "NORVIND_SERVER_READY <url>" once it listens.
#include "http_api.h"
#include "identity_service.h"
#include "logging.h"
#include "message_hub.h"
#include "object_store.h"
#include "schema.h"
#include "services.h"
#include "token_signer.h"

#include <community/community_backend.h>
#include <docstore/postgres/postgres_pool.h>
#include <docstore/postgres/postgres_store.h>
#include <firebase/firestore_backend.h>
#include <firebase/remote/remote_storage.h>
#include <supabase/supabase_client.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <memory>

#include <malloc.h>

using namespace norvind;

namespace {

void quitOnSignal(int)
{
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    // Request bodies and objects of megabytes come and go all the time: kept in the heap and reused
    // instead of being mapped afresh and returned each time, their memory costs no new page faults
    // (each page a fault, several times slower than the copy into it).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvind-server"));
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The hosted Norvind community (documents, identity, "
                                                    "callable functions, storage, live listening)."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"),
        QStringLiteral("PostgreSQL connection string (libpq form) of the community's database."),
        QStringLiteral("conninfo"));
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("address"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Port to listen on (default 8480; 0 picks a free one)."), QStringLiteral("port"),
        QStringLiteral("8480"));
    const QCommandLineOption signingKey(QStringLiteral("signing-key"),
        QStringLiteral("PEM file of the RSA key the server signs its ID tokens with; made (mode 600) when "
                       "missing. Every instance of one deployment is given the same file."),
        QStringLiteral("file"));
    const QCommandLineOption objectsFolder(QStringLiteral("objects"),
        QStringLiteral("Folder of the stored objects' files (default: \"objects\" beside the signing key). "
                       "Every instance of one deployment is given the same folder."),
        QStringLiteral("folder"));
    const QCommandLineOption projectId(QStringLiteral("project-id"),
        QStringLiteral("Project id: the audience of the server's ID tokens (default norvind-local)."),
        QStringLiteral("id"), QStringLiteral("norvind-local"));
    const QCommandLineOption clientId(QStringLiteral("google-client-id"),
        QStringLiteral("OAuth client id the Google ID tokens must be issued to."), QStringLiteral("id"),
        QStringLiteral("norvind-desktop-dev"));
    const QCommandLineOption googleOrigin(QStringLiteral("google-origin"),
        QStringLiteral("A stand-in for Google's sign-in (tools/dev_idp): its origin is the issuer, its "
                       "keys are at <origin>/jwks."),
        QStringLiteral("url"));
    const QCommandLineOption googleJwks(QStringLiteral("google-jwks"),
        QStringLiteral("Address of the issuer's keys."), QStringLiteral("url"));
    const QCommandLineOption googleIssuer(QStringLiteral("google-issuer"),
        QStringLiteral("An accepted issuer (repeatable)."), QStringLiteral("iss"));
    const QCommandLineOption dictionary(QStringLiteral("dictionary"),
        QStringLiteral("The dictionary database file the daily selection reads."), QStringLiteral("file"));
    const QCommandLineOption publicUrl(QStringLiteral("public-url"),
        QStringLiteral("Scheme, host and port clients reach this server at (download links); default: "
                       "the request's Host."),
        QStringLiteral("url"));
    const QCommandLineOption rate(QStringLiteral("rate-limit"),
        QStringLiteral("Requests per second per caller and instance (default 200, bursts of 5 s)."),
        QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption connections(QStringLiteral("database-connections"),
        QStringLiteral("Database sessions that run document requests side by side (default 8): each "
                       "commit waits for the disk, and concurrent commits share the wait."),
        QStringLiteral("n"), QStringLiteral("8"));
    parser.addOptions({ database, listen, port, signingKey, objectsFolder, projectId, clientId, googleOrigin,
        googleJwks, googleIssuer, dictionary, publicUrl, rate, connections });
    parser.process(app);

    if (!parser.isSet(database) || !parser.isSet(signingKey)) {
        err << "norvind-server: --database and --signing-key are required (--help)\n";
        return 2;
    }

    std::unique_ptr<server::TokenSigner> signer;
    try {
        signer = server::TokenSigner::loadOrCreate(parser.value(signingKey));
    } catch (const std::exception &e) {
        err << "norvind-server: " << e.what() << "\n";
        return 1;
    }

    const QString objectFiles = parser.isSet(objectsFolder)
        ? QFileInfo(parser.value(objectsFolder)).absoluteFilePath()
        : QFileInfo(parser.value(signingKey)).absoluteDir().filePath(QStringLiteral("objects"));
    if (!QDir().mkpath(objectFiles)) {
        err << "norvind-server: cannot make the objects folder " << objectFiles << "\n";
        return 1;
    }

    const QString conninfo = parser.value(database);
    std::unique_ptr<firebase::postgres::Pool> pool;
    std::unique_ptr<server::ObjectStore> objects;
    try {
        firebase::postgres::Connection setup(conninfo);
        server::migrateServerTables(setup);
        pool = std::make_unique<firebase::postgres::Pool>(conninfo, 4);
        objects = std::make_unique<server::ObjectStore>(*pool, objectFiles);
        objects->moveOutOfDatabase(setup);
        objects->sweep(setup);
    } catch (const std::exception &e) {
        err << "norvind-server: the database cannot be prepared: " << e.what() << "\n";
        return 1;
    }

    // The documents live in the same database: every instance sees every write and wakes the
    // listeners of the others.
    std::shared_ptr<firebase::FirestoreBackend> store;
    try {
        store = firebase::openPostgresStore(conninfo, qBound(1, parser.value(connections).toInt(), 64));
    } catch (const std::exception &e) {
        err << "norvind-server: the document store cannot be opened: " << e.what() << "\n";
        return 1;
    }

    // The dictionary the daily selection reads, opened when first needed.
    std::unique_ptr<supabase::SupabaseClient> dictionaryClient;
    const QString dictionaryFile
        = parser.isSet(dictionary) ? QFileInfo(parser.value(dictionary)).absoluteFilePath() : QString();
    backend::community::installCommunityBackend(
        firebase::FirestoreAccess::store(store, false),
        [&dictionaryClient, dictionaryFile]() -> supabase::SupabaseClient * {
            if (!dictionaryClient && !dictionaryFile.isEmpty()) {
                try {
                    dictionaryClient = supabase::createClient(QStringLiteral("file:") + dictionaryFile,
                        QStringLiteral("server"), QFileInfo(dictionaryFile).absolutePath());
                } catch (const std::exception &e) {
                    qCWarning(server::lcServer).noquote() << "the dictionary cannot be opened:" << e.what();
                }
            }
            return dictionaryClient.get();
        },
        // A poem's recording is one of this server's download links: at its public address when
        // one is set; else at any address, as the server does not know the names clients reach it
        // by (each client plays only its own server's links).
        [origin = QUrl(parser.value(publicUrl)).adjusted(QUrl::RemovePath)](const QUrl &link) {
            return firebase::RemoteStorage::downloadLinkObject(link)
                && (origin.isEmpty()
                    || origin.matches(
                        link.adjusted(QUrl::RemovePath | QUrl::RemoveQuery), QUrl::StripTrailingSlash));
        });

    server::IdentityConfig identityConfig;
    identityConfig.projectId = parser.value(projectId);
    identityConfig.google.audience = parser.value(clientId);
    if (parser.isSet(googleOrigin)) {
        QString origin = parser.value(googleOrigin);
        while (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);
        identityConfig.google.jwksUrl = QUrl(origin + QStringLiteral("/jwks"));
        identityConfig.google.issuers = { origin };
    }
    if (parser.isSet(googleJwks))
        identityConfig.google.jwksUrl = QUrl(parser.value(googleJwks));
    if (parser.isSet(googleIssuer))
        identityConfig.google.issuers = parser.values(googleIssuer);
    server::IdentityService identity(identityConfig, *pool, *signer);
    // Follows the published messages from the start, so none sent while clients subscribe is lost.
    server::MessageHub messages(firebase::FirestoreAccess::store(store, true));

    server::Services services;
    services.store = store;
    services.identity = &identity;
    services.objects = objects.get();
    services.messages = &messages;
    services.publicUrl = parser.value(publicUrl);
    const double perSecond = qMax(1.0, parser.value(rate).toDouble());
    services.limits.requestsPerSecond = perSecond;
    services.limits.requestBurst = perSecond * 5;
    services.rateLimiter = std::make_unique<server::RateLimiter>(perSecond, perSecond * 5);

    server::HttpApi api(services);
    const QHostAddress address(parser.value(listen));
    const quint16 bound = api.start(address, parser.value(port).toUShort());
    if (bound == 0)
        return 1;

    // Files left by a crash are swept hourly too, not only when an instance starts.
    QTimer sweeping;
    QObject::connect(&sweeping, &QTimer::timeout, &sweeping, [&objects] { objects->sweep(); });
    sweeping.start(std::chrono::hours(1));

    std::signal(SIGTERM, quitOnSignal);
    std::signal(SIGINT, quitOnSignal);
    QTextStream(stdout) << "NORVIND_SERVER_READY http://" << address.toString() << ":" << bound << Qt::endl;
    qCInfo(server::lcServer).noquote() << "listening on" << address.toString() << bound;
    return QCoreApplication::exec();
}
