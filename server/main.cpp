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
#include "token_revocations.h"
#include "token_signer.h"
#include "user_store.h"

#include <community/community_backend.h>
#include <docstore/postgres/postgres_pool.h>
#include <docstore/postgres/postgres_store.h>
#include <firebase/firestore_backend.h>
#include <firebase/identity.h>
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
#include <sys/resource.h>

using namespace norvind;

namespace {

// Asks the event loop to stop. exec() then returns, and main's locals are destroyed in reverse
// order of construction.
void quitOnSignal(int)
{
    QCoreApplication::quit();
}

// Raises the descriptor limit to its hard limit (a service manager's default soft limit of 1,024 is
// reached by a thousand idle clients); answers the limit now in force.
rlim_t raiseDescriptorLimit()
{
    // If the limit cannot be read, 1,024 is assumed.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If raising the limit fails, the current soft limit stays in force and is what this
        // function returns. For example, a soft limit of 1,024 with a hard limit of 524,288
        // returns 524,288 when the raise succeeds.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur;
}

// Milliseconds of a "seconds" option value (fractions allowed); fallback when it is not a number > 0.
int milliseconds(const QString &seconds, int fallback)
{
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    // For example, "2.5" gives 2,500, while "0", "-3" or "abc" give the fallback. Values are
    // capped at 24 hours, 86,400,000 ms, which fits an int.
    return ok && value > 0 ? int(qMin(value * 1000, 24.0 * 3600 * 1000)) : fallback;
}

} // namespace

// Builds every service in order on main's stack. Services, the backend hooks and the timers hold
// pointers and references to these locals, which therefore stay alive until exec() returns.
// Failures before serving exit with 2 for bad options and with 1 for everything else.
int main(int argc, char **argv)
{
    // Request bodies and objects of megabytes come and go all the time: kept in the heap and reused
    // instead of being mapped afresh and returned each time, their memory costs no new page faults
    // (each page a fault, several times slower than the copy into it).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the top of the heap is given back only past 128 MiB, so large buffers that
    // are freed and allocated again stay mapped.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvind-server"));
    // Startup errors go to stderr, while the readiness line goes to stdout.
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
                       "the address listened on."),
        QStringLiteral("url"));
    const QCommandLineOption rate(QStringLiteral("rate-limit"),
        QStringLiteral("Requests per second per caller and instance (default 200, bursts of 5 s)."),
        QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption queriesPerCaller(QStringLiteral("queries-per-caller"),
        QStringLiteral("Queries and counts of one caller that run at once on this instance, and as many "
                       "runs of its listened queries; the next ones wait their turn (default 2)."),
        QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption queuedQueries(QStringLiteral("queued-queries-per-caller"),
        QStringLiteral("Queries and counts of one caller that may wait for their turn; more are refused "
                       "with resource-exhausted (default 16)."),
        QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption connections(QStringLiteral("database-connections"),
        QStringLiteral("Database sessions that run document requests side by side (default 8): each "
                       "commit waits for the disk, and concurrent commits share the wait."),
        QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption createKey(QStringLiteral("create-signing-key"),
        QStringLiteral("Make the signing key when its file is missing although the database already has "
                       "users (the tokens signed with the lost key are then refused: every user signs in "
                       "again). Without it, a missing key is made only for a database with no user yet."));
    const QCommandLineOption trustedProxy(QStringLiteral("trusted-proxy"),
        QStringLiteral("A reverse proxy (address or subnet; repeatable, or a comma-separated list) whose "
                       "X-Forwarded-For names the client: its rightmost address that is not a trusted "
                       "proxy is then the client's address for limits and logs."),
        QStringLiteral("address"));
    const QCommandLineOption perAddress(QStringLiteral("max-connections-per-address"),
        QStringLiteral("Open connections per client address (default 128; trusted proxies are not "
                       "counted)."),
        QStringLiteral("n"), QStringLiteral("128"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
        QStringLiteral("Open connections in all; more are answered 503 and closed (default: what the "
                       "descriptor limit, raised to its hard limit, leaves room for)."),
        QStringLiteral("n"));
    const QCommandLineOption headTimeout(QStringLiteral("header-timeout"),
        QStringLiteral("Seconds for a request's line and headers to arrive (default 15)."),
        QStringLiteral("s"), QStringLiteral("15"));
    const QCommandLineOption bodyTimeout(QStringLiteral("body-timeout"),
        QStringLiteral("Seconds a request's body may pause while it arrives (default 60)."),
        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds a connection is kept with no request in flight (default 75)."),
        QStringLiteral("s"), QStringLiteral("75"));
    const QCommandLineOption identifyTimeout(QStringLiteral("websocket-identify-timeout"),
        QStringLiteral("Seconds a WebSocket may stay without an auth, listen or subscribe message "
                       "(default 10)."),
        QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption pingInterval(QStringLiteral("websocket-ping-interval"),
        QStringLiteral("Seconds between the pings of a WebSocket; one whose client has not answered the "
                       "last ping by the next is closed (default 20)."),
        QStringLiteral("s"), QStringLiteral("20"));
    const QCommandLineOption queueBytes(QStringLiteral("websocket-queue-bytes"),
        QStringLiteral("Bytes of messages a WebSocket's client may leave untaken; past them its connection "
                       "is closed (1008) and its listeners end (default 8388608)."),
        QStringLiteral("n"), QStringLiteral("8388608"));
    const QCommandLineOption statementTimeout(QStringLiteral("statement-timeout"),
        QStringLiteral("Milliseconds a document request's statement may run before the database cancels it "
                       "and the request answers deadline-exceeded (default %1; 0: no limit).")
            .arg(docstore::kDefaultStatementTimeoutMs),
        QStringLiteral("ms"), QString::number(docstore::kDefaultStatementTimeoutMs));
    const QCommandLineOption refreshIdle(QStringLiteral("refresh-token-idle-days"),
        QStringLiteral("Days after which a refresh token not used since is refused (default 30)."),
        QStringLiteral("days"), QStringLiteral("30"));
    // Only the options registered here are recognized, so a new option must be added to this list.
    parser.addOptions({ database, listen, port, signingKey, objectsFolder, projectId, clientId, googleOrigin,
        googleJwks, googleIssuer, dictionary, publicUrl, rate, queriesPerCaller, queuedQueries, connections,
        statementTimeout, createKey, trustedProxy, perAddress, maxConnections, headTimeout, bodyTimeout,
        idleTimeout, identifyTimeout, pingInterval, queueBytes, refreshIdle });
    // --help, and also unknown options, end the process here.
    parser.process(app);
    // The limit is raised before any socket or database session opens, and the value in force
    // sizes the default connection cap below.
    const rlim_t descriptors = raiseDescriptorLimit();

    if (!parser.isSet(database) || !parser.isSet(signingKey)) {
        err << "norvind-server: --database and --signing-key are required (--help)\n";
        return 2;
    }

    // For example, a signing key at /srv/n/key.pem gives /srv/n/objects as the default folder.
    const QString objectFiles = parser.isSet(objectsFolder)
        ? QFileInfo(parser.value(objectsFolder)).absoluteFilePath()
        : QFileInfo(parser.value(signingKey)).absoluteDir().filePath(QStringLiteral("objects"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(objectFiles)) {
        err << "norvind-server: cannot make the objects folder " << objectFiles << "\n";
        return 1;
    }

    const QString conninfo = parser.value(database);
    std::unique_ptr<docstore::postgres::Pool> pool;
    std::unique_ptr<server::ObjectStore> objects;
    bool hasUsers = true;
    try {
        // The setup connection runs the migrations and the object housekeeping before anything is
        // served. It closes when the try block ends.
        docstore::postgres::Connection setup(conninfo);
        server::migrateServerTables(setup);
        // This four-session pool serves the object store, the identity service and the hourly
        // token sweep.
        pool = std::make_unique<docstore::postgres::Pool>(conninfo, 4);
        objects = std::make_unique<server::ObjectStore>(*pool, objectFiles);
        objects->moveOutOfDatabase(setup);
        objects->sweep(setup);
        // The check reports whether at least one user exists, which decides below whether a
        // missing key may be made.
        hasUsers = setup.exec("SELECT 1 FROM server_users LIMIT 1").rows() > 0;
    } catch (const std::exception &e) {
        err << "norvind-server: the database cannot be prepared: " << e.what() << "\n";
        return 1;
    }

    // A new key where users already hold tokens of another would have this instance refuse theirs
    // (and the other instances its tokens): made only when nobody can hold a token yet, or when
    // asked for.
    const QString keyFile = parser.value(signingKey);
    // A missing key is made only for a database with no users, or when --create-signing-key is
    // given.
    if (!QFileInfo::exists(keyFile) && hasUsers && !parser.isSet(createKey)) {
        err << "norvind-server: the signing key file " << keyFile
            << " is missing, and the database already has users whose tokens were signed with a key. Give "
               "this instance the deployment's key file (every instance has the same one), or start once "
               "with "
               "--create-signing-key to make a new key (every user must then sign in again).\n";
        return 1;
    }
    std::unique_ptr<server::TokenSigner> signer;
    try {
        signer = server::TokenSigner::loadOrCreate(keyFile);
    } catch (const std::exception &e) {
        err << "norvind-server: " << e.what() << "\n";
        return 1;
    }
    qCInfo(server::lcServer).noquote() << "signing ID tokens with the key" << signer->keyId();

    // The documents live in the same database: every instance sees every write and wakes the
    // listeners of the others.
    std::shared_ptr<firebase::FirestoreBackend> store;
    try {
        // Sessions are clamped to between 1 and 64, and a negative statement timeout becomes 0.
        const auto opened
            = docstore::openPostgresStore(conninfo, qBound(1, parser.value(connections).toInt(), 64),
                qMax(0, parser.value(statementTimeout).toInt()));
        // Listened query runs take turns per caller with the same count as the query slots below.
        opened->setListenedRunsPerCaller(qMax(1, parser.value(queriesPerCaller).toInt()));
        store = opened;
    } catch (const std::exception &e) {
        err << "norvind-server: the document store cannot be opened: " << e.what() << "\n";
        return 1;
    }

    // The dictionary the daily selection reads, opened when first needed.
    std::unique_ptr<supabase::SupabaseClient> dictionaryClient;
    const QString dictionaryFile
        = parser.isSet(dictionary) ? QFileInfo(parser.value(dictionary)).absoluteFilePath() : QString();
    // The dictionary getter opens the file on its first call. If opening fails, the failure is
    // logged, null is returned, and the next call tries again because the client is still unset.
    // Without --dictionary, the getter always returns null.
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
            // A link is accepted only when it is a download link and, if an origin is set, its
            // scheme, host and port match that origin once its own path and query are removed.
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
        // Trailing slashes are removed so that "/jwks" is not joined after a slash, and so that
        // the issuer matches the origin exactly.
        while (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);
        identityConfig.google.jwksUrl = QUrl(origin + QStringLiteral("/jwks"));
        identityConfig.google.issuers = { origin };
    }
    // These options come after the origin, so --google-jwks and --google-issuer replace what
    // --google-origin set.
    if (parser.isSet(googleJwks))
        identityConfig.google.jwksUrl = QUrl(parser.value(googleJwks));
    if (parser.isSet(googleIssuer))
        identityConfig.google.issuers = parser.values(googleIssuer);
    // Days are clamped to between 1 and 3,650. For example, the default 30 gives 720 hours.
    identityConfig.refreshTokenIdle
        = std::chrono::hours(24) * qBound(1, parser.value(refreshIdle).toInt(), 3650);
    // Follows the revoked ID tokens from the start: no request is answered before they are known.
    server::TokenRevocations revocations(conninfo);
    server::IdentityService identity(identityConfig, *pool, *signer, revocations);
    // A deleted account's recordings go with it (the backend's own hook removes its documents).
    firebase::addUserDeletedHook(
        [&objects](firebase::CallerIdentity user) { return objects->removeOwnedBy(user.uid); });
    // Follows the published messages from the start, so none sent while clients subscribe is lost.
    server::MessageHub messages(firebase::FirestoreAccess::store(store, true));

    server::Services services;
    services.store = store;
    services.identity = &identity;
    services.objects = objects.get();
    services.messages = &messages;
    services.publicUrl = parser.value(publicUrl);
    // The rate is at least one per second, and the burst is five seconds' worth: 200 gives a burst
    // of 1,000.
    const double perSecond = qMax(1.0, parser.value(rate).toDouble());
    services.limits.requestsPerSecond = perSecond;
    services.limits.requestBurst = perSecond * 5;
    services.rateLimiter = std::make_unique<server::RateLimiter>(perSecond, perSecond * 5);
    services.querySlots = std::make_unique<server::CallerSlots>(
        qMax(1, parser.value(queriesPerCaller).toInt()), qMax(0, parser.value(queuedQueries).toInt()));

    server::TransportLimits transport;
    transport.headTimeoutMs = milliseconds(parser.value(headTimeout), transport.headTimeoutMs);
    transport.bodyTimeoutMs = milliseconds(parser.value(bodyTimeout), transport.bodyTimeoutMs);
    transport.idleTimeoutMs = milliseconds(parser.value(idleTimeout), transport.idleTimeoutMs);
    transport.maxConnectionsPerAddress = qMax(1, parser.value(perAddress).toInt());
    // Room kept for the database sessions, the object files being written and the log; a
    // connection may hold a second descriptor (a download's file).
    const qint64 room
        = (qint64(qMin<rlim_t>(descriptors, 1 << 24)) - 64 - 2 * parser.value(connections).toInt()) / 2;
    // The default cap is never below 16. An explicit --max-connections of at least 1 replaces it.
    transport.maxConnections = parser.isSet(maxConnections) ? qMax(1, parser.value(maxConnections).toInt())
                                                            : int(qMax<qint64>(16, room));
    transport.webSocket.maxMessageBytes = services.limits.maxBodyBytes;
    // The queue bound is at least 65,536 bytes.
    transport.webSocket.maxQueuedBytes = qMax<qint64>(64 * 1024, parser.value(queueBytes).toLongLong());
    transport.webSocket.pingIntervalMs
        = milliseconds(parser.value(pingInterval), transport.webSocket.pingIntervalMs);
    // Each ListenSession starts its identify timer with this value.
    services.limits.webSocketIdentifyMs
        = milliseconds(parser.value(identifyTimeout), services.limits.webSocketIdentifyMs);
    try {
        // A malformed proxy entry is a usage error, so the process exits with 2.
        transport.trustedProxies = server::parseTrustedProxies(parser.values(trustedProxy));
    } catch (const std::exception &e) {
        err << "norvind-server: --trusted-proxy: " << e.what() << "\n";
        return 2;
    }

    server::HttpApi api(services, transport);
    const QHostAddress address(parser.value(listen));
    // start() returns the port it bound, and 0 means it failed. With --port 0, the returned value
    // is the free port that was picked.
    const quint16 bound = api.start(address, parser.value(port).toUShort());
    if (bound == 0)
        return 1;

    // Files left by a crash are swept hourly too, not only when an instance starts; so are refresh
    // tokens unused too long and revocations no token needs any more.
    const auto sweepTokens = [&pool, idle = identityConfig.refreshTokenIdle]() -> QCoro::Task<> {
        try {
            QCoro::Task<bool> sweeping = pool->run<bool>([idle](docstore::postgres::Connection &db) {
                server::UserStore::sweep(db, QDateTime::currentDateTimeUtc(), idle);
                return true;
            });
            co_await sweeping;
        } catch (const std::exception &e) {
            qCWarning(server::lcServer).noquote() << "identity: old tokens not swept:" << e.what();
        }
    };
    // The first sweep starts at once and is not awaited.
    sweepTokens();
    QTimer sweeping;
    // Each hour, the timer sweeps object files left behind and then old tokens.
    QObject::connect(&sweeping, &QTimer::timeout, &sweeping, [&objects, &sweepTokens] {
        objects->sweep();
        sweepTokens();
    });
    sweeping.start(std::chrono::hours(1));

    // Handlers are installed only after serving has begun. From then on, SIGTERM and SIGINT end
    // exec() normally instead of killing the process.
    std::signal(SIGTERM, quitOnSignal);
    std::signal(SIGINT, quitOnSignal);
    // Qt::endl flushes, so a process that reads stdout sees the line, with its actual port, as
    // soon as the server listens.
    QTextStream(stdout) << "NORVIND_SERVER_READY http://" << address.toString() << ":" << bound << Qt::endl;
    qCInfo(server::lcServer).noquote() << "listening on" << address.toString() << bound;
    // The exit code is whatever the event loop returns once quit() has been called.
    return QCoreApplication::exec();
}
