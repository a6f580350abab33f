// norvind-server under load, as a program (a benchmark, not a test): a private PostgreSQL cluster,
// two instances on one database, 200 WebSocket clients per instance listening to the forum's first
// page, one writer. Prints write -> snapshot latency across instances (p50, p99), quiet and beside a
// client that never reads, sustained writes per second with every listener served, the instances'
// resident memory, the embedded store's write -> snapshot in the same run, the first page read
// through the server (quiet, and both figures again beside a client running the costliest queries it
// may), a topic message's fan-out to the 400 clients, and a 5 MB recording uploaded and downloaded
// against a plain file copy.
// The listening clients read their sockets on threads of their own and note when they first saw what
// is looked for, so that the bench's own reading is not what it measures.
#include <community/forum_paths.h>
#include <docstore/embedded_firestore.h>
#include <firebase/firestore.h>
#include <firebase/firestore_backend.h>
#include <token_signer.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace norvind;

namespace {

constexpr int kListenersPerInstance = 200;
constexpr int kTransfers = 5; // of the 5 MB recording, each way
constexpr int kClientThreads = 4;
const QString kPosts = norvind::backend::community::forumPostsPath();
const QString kProject = QStringLiteral("norvind-bench");

QTextStream out(stdout);

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Sleeps until something happens (the tick bounds the sleep for the time-out): a wait that
    // spun would take a core from the servers and the database it measures.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (p.exitCode() != 0)
        throw std::runtime_error((program + ": " + p.readAllStandardError()).toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// CPU time (user and system) the process has used so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong())
        / double(sysconf(_SC_CLK_TCK));
}

QJsonObject postWrite(const QString &id, const QString &email)
{
    return { { "kind", "create" }, { "path", kPosts + '/' + id },
        { "data",
            QJsonObject { { "author", "writer" },
                { "createdAt", QJsonObject { { "$sv", "serverTimestamp" } } },
                { "content", "A post of the benchmark " + id }, { "nbComments", 0 },
                { "language", "chechen" }, { "authorEmail", email }, { "token", QJsonValue::Null },
                { "likes", 0 } } } };
}

QJsonObject firstPage()
{
    return { { "collection", kPosts },
        { "order", QJsonObject { { "field", "createdAt" }, { "descending", true } } }, { "limit", 20 } };
}

struct Instance {
    QProcess process;
    QUrl url;
};

// One clock for every thread: a client notes when it saw something, the main thread when it wrote it.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void wakeMain()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

// A listening client. Its socket lives on one of the client threads (on its context object); the main
// thread reads what it received under its lock.
struct Client {
    QObject *context = nullptr;
    QWebSocket *socket = nullptr; // touched on the context's thread only
    std::atomic<bool> connected { false };
    std::atomic<bool> subscribed { false }; // to the forum's topic
    std::atomic<int> snapshots { 0 };

    bool sees(const QString &id) const
    {
        const QMutexLocker lock(&mutex);
        return latest.contains(QLatin1Char('/') + id + QLatin1Char('"'));
    }
    // From now on, notes when a snapshot first holds the post.
    void lookFor(const QString &id)
    {
        const QMutexLocker lock(&mutex);
        needle = id.isEmpty() ? QString() : QLatin1Char('/') + id + QLatin1Char('"');
        seenNs = -1;
    }
    qint64 seenAt() const
    {
        const QMutexLocker lock(&mutex);
        return seenNs;
    }
    qint64 announcedAt(const QString &id) const
    {
        const QMutexLocker lock(&mutex);
        return announced.value(id, -1);
    }
    int fanCount() const
    {
        const QMutexLocker lock(&mutex);
        return fanMessages;
    }
    void send(const QString &text)
    {
        QMetaObject::invokeMethod(context, [this, text] { socket->sendTextMessage(text); });
    }
    void received(const QString &text)
    {
        if (!text.contains(QLatin1String(R"("type":"snapshot")"))) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            if (m.value("type") == "subscribed")
                subscribed = true;
            if (m.value("type") == "message") {
                const QString post
                    = m.value("message").toObject().value("data").toObject().value("questionId").toString();
                const QMutexLocker lock(&mutex);
                if (!announced.contains(post)) {
                    announced.insert(post, nowNs());
                    if (post.startsWith("fan"))
                        wakeMain();
                }
                fanMessages += post.startsWith("fan") ? 1 : 0;
            }
            return;
        }
        const QMutexLocker lock(&mutex);
        latest = text;
        ++snapshots;
        if (seenNs < 0 && !needle.isEmpty() && latest.contains(needle)) {
            seenNs = nowNs();
            wakeMain();
        }
    }

private:
    mutable QMutex mutex;
    QString latest; // the latest snapshot as received: searched, never parsed, so that the bench's own
                    // work stays small beside the servers'
    QString needle;
    qint64 seenNs = -1;
    QHash<QString, qint64> announced; // post id -> when its topic message first came
    int fanMessages = 0; // of the fan-out's posts, however often each came
};

// The threads the clients' sockets run on; stopped (their sockets closed) when it goes.
class ClientThreads {
public:
    ClientThreads()
    {
        for (int i = 0; i < kClientThreads; ++i) {
            auto thread = std::make_unique<QThread>();
            auto *context = new QObject;
            context->moveToThread(thread.get());
            thread->start();
            contexts_.push_back(context);
            threads_.push_back(std::move(thread));
        }
    }
    ~ClientThreads()
    {
        for (size_t i = 0; i < threads_.size(); ++i) {
            QMetaObject::invokeMethod(
                contexts_.at(i), [context = contexts_.at(i)] { delete context; },
                Qt::BlockingQueuedConnection);
            threads_.at(i)->quit();
            threads_.at(i)->wait();
        }
    }
    ClientThreads(const ClientThreads &) = delete;
    ClientThreads &operator=(const ClientThreads &) = delete;

    // A client whose socket opens the address on one of the threads, in turn.
    std::unique_ptr<Client> open(const QUrl &url)
    {
        auto client = std::make_unique<Client>();
        Client *raw = client.get();
        raw->context = contexts_.at(next_++ % contexts_.size());
        QMetaObject::invokeMethod(raw->context, [raw, url] {
            raw->socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, raw->context);
            QObject::connect(
                raw->socket, &QWebSocket::connected, raw->socket, [raw] { raw->connected = true; });
            QObject::connect(raw->socket, &QWebSocket::textMessageReceived, raw->socket,
                [raw](const QString &text) { raw->received(text); });
            raw->socket->open(url);
        });
        return client;
    }
    // Closes the clients' sockets, on their threads.
    static void close(std::vector<std::unique_ptr<Client>> &clients)
    {
        for (const auto &client : clients)
            QMetaObject::invokeMethod(
                client->context, [raw = client.get()] { delete raw->socket; }, Qt::BlockingQueuedConnection);
        clients.clear();
    }

private:
    std::vector<std::unique_ptr<QThread>> threads_;
    std::vector<QObject *> contexts_;
    size_t next_ = 0;
};

class Http {
public:
    QNetworkReply *post(const QUrl &base, const QString &path, const QByteArray &body, const QString &token)
    {
        QNetworkRequest request(base.resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return network.post(request, body);
    }
    QByteArray wait(QNetworkReply *reply)
    {
        waitUntil([reply] { return reply->isFinished(); }, 60000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
    QNetworkAccessManager network;
};

struct Latencies {
    std::vector<double> acrossMs; // write at A -> snapshot at the watcher, a client of B
    std::vector<double> allMs; // write at A -> snapshot at the last of the clients
};

// 100 posts written at A one after another, each timed until the watcher and every client has it.
Latencies writeToSnapshot(Http &http, const QUrl &a, const std::vector<std::unique_ptr<Client>> &clients,
    Client *watcher, const QString &writer, const QString &writerEmail, const QString &prefix)
{
    Latencies out;
    for (int i = 0; i < 100; ++i) {
        const QString id = prefix + QString::number(i);
        for (const auto &c : clients)
            c->lookFor(id);
        const qint64 start = nowNs();
        QNetworkReply *reply = http.post(a, "/v1/documents/write",
            QJsonDocument(postWrite(id, writerEmail)).toJson(QJsonDocument::Compact), writer);
        if (!waitUntil([&] { return watcher->seenAt() >= 0; }, 10000))
            throw std::runtime_error("a write did not reach the other instance");
        out.acrossMs.push_back(double(watcher->seenAt() - start) / 1e6);
        waitUntil(
            [&] {
                return std::all_of(
                    clients.begin(), clients.end(), [](const auto &c) { return c->seenAt() >= 0; });
            },
            10000);
        qint64 last = start;
        for (const auto &c : clients)
            last = std::max(last, c->seenAt());
        out.allMs.push_back(double(last - start) / 1e6);
        http.wait(reply);
    }
    for (const auto &c : clients)
        c->lookFor({});
    return out;
}

// A client frame: masked, as every frame from a client is.
QByteArray clientFrame(quint8 opcode, const QByteArray &payload)
{
    QByteArray frame(1, char(0x80 | opcode));
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else {
        frame += char(0x80 | 126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size() & 0xFF);
    }
    const char mask[4] = { 0x11, 0x22, 0x33, 0x44 };
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame += char(payload.at(i) ^ mask[i % 4]);
    return frame;
}

// A hostile client: a WebSocket that listens to the 60 newest posts 100 times and never reads what
// it is sent, answering no ping but sending a pong of its own every second; when the server closes
// it, it comes back.
class SlowReader {
public:
    SlowReader(const QUrl &server, const QString &token)
        : server_(server)
        , token_(token)
    {
        QObject::connect(&pongs_, &QTimer::timeout, &pongs_, [this] {
            if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
                socket_->write(clientFrame(0xA, "alive"));
        });
        pongs_.start(1000);
        open();
    }
    ~SlowReader()
    {
        if (socket_)
            socket_->disconnect();
    }
    SlowReader(const SlowReader &) = delete;
    SlowReader &operator=(const SlowReader &) = delete;
    int opened() const { return opened_; }
    int closedByServer() const { return closed_; }

private:
    void open()
    {
        socket_ = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = socket_.get();
        socket->setReadBufferSize(1);
        QObject::connect(socket, &QTcpSocket::connected, socket, [this, socket] {
            ++opened_;
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            QByteArray out
                = "GET /v1/listen HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
            out += clientFrame(0x1,
                QJsonDocument(QJsonObject { { "type", "auth" }, { "token", token_ } })
                    .toJson(QJsonDocument::Compact));
            QJsonObject page = firstPage();
            page.insert("limit", 60);
            for (int id = 1; id <= 100; ++id)
                out += clientFrame(0x1,
                    QJsonDocument(QJsonObject { { "type", "listen" }, { "id", id }, { "query", page } })
                        .toJson(QJsonDocument::Compact));
            socket->write(out);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
            ++closed_;
            QTimer::singleShot(100, &pongs_, [this] { open(); });
        });
        socket->connectToHost(server_.host(), quint16(server_.port()));
    }

    QUrl server_;
    QString token_;
    std::unique_ptr<QTcpSocket> socket_;
    QTimer pongs_;
    int opened_ = 0;
    int closed_ = 0;
};

// The attack on a query's cost, at the limit a query has (20 equality filters): one client keeps
// kCostlyInFlight such queries in flight at instance A, each walking every post (nineteen filters
// every post matches, then one none does), and listens to the same query at instance B, where each
// write to the forum runs it again.
constexpr int kMaxQueryFilters = 20;
constexpr int kCostlyInFlight = 4;

QJsonObject costlyQuery()
{
    QJsonArray filters;
    for (int i = 0; i < kMaxQueryFilters - 1; ++i)
        filters.append(QJsonObject { { "field", "language" }, { "value", "chechen" } });
    filters.append(QJsonObject { { "field", "likes" }, { "value", -1 } });
    return { { "collection", kPosts }, { "filters", filters } };
}

class CostlyQueries {
public:
    CostlyQueries(const QUrl &queryAt, const QUrl &listenAt, const QString &token, ClientThreads &threads)
        : queryAt_(queryAt)
        , token_(token)
        , body_(QJsonDocument(QJsonObject { { "query", costlyQuery() } }).toJson(QJsonDocument::Compact))
    {
        QUrl url = listenAt.resolved(QUrl("/v1/listen"));
        url.setScheme("ws");
        listener_.push_back(threads.open(url));
        Client *listener = listener_.front().get();
        if (!waitUntil([listener] { return listener->connected.load(); }, 10000))
            throw std::runtime_error("the costly listener did not connect");
        listener->send(QJsonDocument(QJsonObject { { "type", "auth" }, { "token", token } })
                           .toJson(QJsonDocument::Compact));
        listener->send(
            QJsonDocument(QJsonObject { { "type", "listen" }, { "id", 1 }, { "query", costlyQuery() } })
                .toJson(QJsonDocument::Compact));
        for (int i = 0; i < kCostlyInFlight; ++i)
            sendNext();
    }
    ~CostlyQueries()
    {
        stopped_ = true;
        waitUntil([this] { return inFlight_ == 0; }, 60000);
        ClientThreads::close(listener_);
    }
    CostlyQueries(const CostlyQueries &) = delete;
    CostlyQueries &operator=(const CostlyQueries &) = delete;
    int answered() const { return answered_; }
    int failed() const { return failed_; }

private:
    void sendNext()
    {
        if (stopped_)
            return;
        ++inFlight_;
        QNetworkReply *reply = http_.post(queryAt_, "/v1/documents/query", body_, token_);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            --inFlight_;
            ++answered_;
            if (reply->error() != QNetworkReply::NoError)
                ++failed_;
            reply->deleteLater();
            sendNext();
        });
    }

    Http http_;
    QUrl queryAt_;
    QString token_;
    QByteArray body_;
    std::vector<std::unique_ptr<Client>> listener_;
    bool stopped_ = false;
    int inFlight_ = 0;
    int answered_ = 0;
    int failed_ = 0;
};

// 200 reads of the first page at the instance, each timed.
std::vector<double> pageReads(Http &http, const QUrl &at, const QString &token)
{
    const QByteArray pageQuery
        = QJsonDocument(QJsonObject { { "query", firstPage() } }).toJson(QJsonDocument::Compact);
    std::vector<double> pageMs;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        http.wait(http.post(at, "/v1/documents/query", pageQuery, token));
        pageMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return pageMs;
}

// The phases in the order they run. "--phases a,b" runs only those (after the setup: the cluster,
// the two instances, the 400 listeners with their first snapshots), so that a figure can be taken
// with and without the phases before it; the other arguments go to the servers.
const QStringList kPhases { "quiet", "never-reading", "sustained", "page", "costly", "fan-out", "transfers",
    "embedded" };

struct Resident {
    qint64 aKb = 0;
    qint64 bKb = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList serverArgs;
    QStringList phases = kPhases;
    const QStringList given = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < given.size(); ++i) {
        QString value;
        if (given.at(i) == QLatin1String("--phases") && i + 1 < given.size())
            value = given.at(++i);
        else if (given.at(i).startsWith(QLatin1String("--phases=")))
            value = given.at(i).mid(9);
        else {
            serverArgs.append(given.at(i));
            continue;
        }
        phases = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &phase : std::as_const(phases))
            if (!kPhases.contains(phase)) {
                QTextStream(stderr) << "server_bench: no phase " << phase << "; the phases are "
                                    << kPhases.join(QLatin1Char(',')) << "\n";
                return 2;
            }
    }
    const auto runs = [&phases](const char *phase) { return phases.contains(QLatin1String(phase)); };
    out << "load: " << run("uptime", {}).trimmed() << "\n";
    out.flush();

    QTemporaryDir dir;
    // The cluster's server runs as the unprivileged "postgres" user when this runs as root.
    QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString cluster = dir.filePath(QStringLiteral("postgres"));
    const QString script = QStringLiteral(NORVIND_PG_CLUSTER);
    std::vector<std::unique_ptr<Instance>> instances;
    int status = 0;
    try {
        run(QStringLiteral("bash"), { script, QStringLiteral("start"), cluster });
        QFile conninfoFile(cluster + QStringLiteral("/conninfo"));
        conninfoFile.open(QIODevice::ReadOnly);
        const QString clusterInfo = QString::fromUtf8(conninfoFile.readAll()).trimmed();
        run(QStringLiteral("psql"),
            { clusterInfo + QStringLiteral(" dbname=postgres"), QStringLiteral("-qc"),
                QStringLiteral("CREATE DATABASE bench") });
        const QString database = clusterInfo + QStringLiteral(" dbname=bench");
        const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
        const auto signer = server::TokenSigner::loadOrCreate(keyFile);

        for (int i = 0; i < 2; ++i) {
            auto instance = std::make_unique<Instance>();
            instance->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList args { "--database", database, "--signing-key", keyFile, "--port", "0",
                "--project-id", kProject, "--rate-limit", "100000",
                // The bench's clients stand for hundreds of users; here they share one address.
                "--max-connections-per-address", "1000" };
            args += serverArgs;
            instance->process.start(QStringLiteral(NORVIND_SERVER_PATH), args);
            instance->process.waitForStarted(10000);
            waitUntil(
                [&] {
                    return instance->process.canReadLine() || instance->process.state() != QProcess::Running;
                },
                30000);
            const QByteArray line = instance->process.readLine().trimmed();
            if (!line.startsWith("NORVIND_SERVER_READY"))
                throw std::runtime_error("an instance did not start");
            instance->url = QUrl(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
            instances.push_back(std::move(instance));
        }
        const QUrl a = instances.at(0)->url;
        const QUrl b = instances.at(1)->url;
        const auto resident = [&instances] {
            return Resident { residentKb(instances.at(0)->process.processId()),
                residentKb(instances.at(1)->process.processId()) };
        };
        const auto printResident = [](const QString &when, const Resident &r) {
            out << QString::asprintf("resident memory %s: instance A %.1f MB, instance B %.1f MB\n",
                qPrintable(when), r.aKb / 1024.0, r.bKb / 1024.0);
            out.flush();
        };

        // Tokens as the server would issue them (the bench holds the key).
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The profile name is the one the rules accept as the posts' author.
        const auto tokenFor = [&](const QString &uid, const QString &email) {
            return QString::fromLatin1(
                signer->sign({ { "iss", "https://securetoken.google.com/" + kProject }, { "aud", kProject },
                    { "sub", uid }, { "user_id", uid }, { "email", email }, { "email_verified", true },
                    { "name", uid }, { "iat", now }, { "exp", now + 3600 }, { "auth_time", now } }));
        };
        const QString writerEmail = QStringLiteral("writer@example.org");
        const QString writer = tokenFor(QStringLiteral("writer"), writerEmail);
        const QString reader = tokenFor(QStringLiteral("reader"), QStringLiteral("reader@example.org"));
        Http http;
        for (int i = 0; i < 20; ++i)
            http.wait(http.post(a, "/v1/documents/write",
                QJsonDocument(postWrite(QStringLiteral("seed%1").arg(i), writerEmail))
                    .toJson(QJsonDocument::Compact),
                writer));

        // 200 listeners on each instance.
        // Declared first, so gone last: the threads end (closing the sockets) before the clients go.
        std::vector<std::unique_ptr<Client>> clients;
        ClientThreads threads;
        for (int i = 0; i < 2 * kListenersPerInstance; ++i) {
            QUrl url = (i < kListenersPerInstance ? a : b).resolved(QUrl("/v1/listen"));
            url.setScheme("ws");
            clients.push_back(threads.open(url));
        }
        if (!waitUntil(
                [&] {
                    return std::all_of(
                        clients.begin(), clients.end(), [](const auto &c) { return c->connected.load(); });
                },
                60000))
            throw std::runtime_error("the WebSocket clients did not connect");
        for (const auto &c : clients) {
            c->send(QJsonDocument(QJsonObject { { "type", "auth" }, { "token", reader } })
                        .toJson(QJsonDocument::Compact));
            c->send(QJsonDocument(QJsonObject { { "type", "listen" }, { "id", 1 }, { "query", firstPage() } })
                        .toJson(QJsonDocument::Compact));
        }
        if (!waitUntil(
                [&] {
                    return std::all_of(
                        clients.begin(), clients.end(), [](const auto &c) { return c->snapshots > 0; });
                },
                60000))
            throw std::runtime_error("not every listener got its first snapshot");
        const auto everyoneSees = [&](const QString &id) {
            return std::all_of(clients.begin(), clients.end(), [&](const auto &c) { return c->sees(id); });
        };
        out << "listeners: " << 2 * kListenersPerInstance
            << " (200 per instance), one writer at instance A\n";
        printResident(QStringLiteral("with the listeners, before the phases"), resident());

        // Write at A -> snapshot at a client of B (and at every client).
        Client *watcher = clients.at(kListenersPerInstance).get();
        Latencies quiet;
        const auto quietP99 = [&quiet] {
            return quiet.acrossMs.empty() ? std::numeric_limits<double>::quiet_NaN()
                                          : percentile(quiet.acrossMs, 0.99);
        };
        if (runs("quiet")) {
            quiet = writeToSnapshot(http, a, clients, watcher, writer, writerEmail, "lat");
            out << QString::asprintf("write -> snapshot at a client of B: p50 %.1f ms, p99 %.1f ms\n",
                percentile(quiet.acrossMs, 0.5), percentile(quiet.acrossMs, 0.99));
            out << QString::asprintf("write -> snapshot at all 400 clients: p50 %.1f ms, p99 %.1f ms\n",
                percentile(quiet.allMs, 0.5), percentile(quiet.allMs, 0.99));
            printResident(QStringLiteral("after the quiet writes"), resident());
        }

        // The same while a client of B never reads what its listeners are sent.
        if (runs("never-reading")) {
            qint64 attackRss = 0;
            int attackCloses = 0;
            Latencies attacked;
            {
                SlowReader attacker(b, reader);
                if (!waitUntil([&] { return attacker.opened() > 0; }, 10000))
                    throw std::runtime_error("the slow reader did not connect");
                waitUntil([] { return false; }, 1000); // its listeners have started
                attacked = writeToSnapshot(http, a, clients, watcher, writer, writerEmail, "slow");
                attackRss = residentKb(instances.at(1)->process.processId());
                // B closes it once its queue is full (and the grace for what was queued has passed).
                waitUntil([&] { return attacker.closedByServer() > 0; }, 20000);
                attackCloses = attacker.closedByServer();
            }
            out << QString::asprintf(
                "with a client of B that never reads (100 listeners of the 60 newest posts, "
                "connecting again when closed): write -> snapshot at a client of B p50 %.1f ms, "
                "p99 %.1f ms (%.2f x the quiet p99); at all 400 p50 %.1f ms, p99 %.1f ms; "
                "its connections closed by B: %d; instance B resident memory %.1f MB\n",
                percentile(attacked.acrossMs, 0.5), percentile(attacked.acrossMs, 0.99),
                percentile(attacked.acrossMs, 0.99) / quietP99(), percentile(attacked.allMs, 0.5),
                percentile(attacked.allMs, 0.99), attackCloses, attackRss / 1024.0);
            // What the attack leaves behind once it has gone (and its close grace has passed).
            waitUntil([] { return false; }, 2000);
            printResident(QStringLiteral("2 s after the never-reading client left"), resident());
        }

        // Sustained writes through both instances, 32 in flight from 8 writers (a network manager
        // opens at most 6 connections to a server, as a browser does); then every listener must hold
        // the first page as it is.
        if (runs("sustained")) {
            constexpr int kWrites = 2000;
            std::vector<std::unique_ptr<Http>> writers;
            for (int i = 0; i < 8; ++i)
                writers.push_back(std::make_unique<Http>());
            int sent = 0;
            int answered = 0;
            int failures = 0;
            const auto snapshotsSoFar = [&clients] {
                qint64 n = 0;
                for (const auto &c : clients)
                    n += c->snapshots;
                return n;
            };
            const qint64 snapshotsBefore = snapshotsSoFar();
            const double cpuBefore = cpuSeconds(instances.at(0)->process.processId())
                + cpuSeconds(instances.at(1)->process.processId());
            QElapsedTimer sustained;
            sustained.start();
            std::function<void()> sendNext = [&] {
                if (sent >= kWrites)
                    return;
                const int n = sent++;
                QNetworkReply *reply
                    = writers.at(size_t(n) % writers.size())
                          ->post(n % 2 ? b : a, "/v1/documents/write",
                              QJsonDocument(
                                  postWrite(
                                      QStringLiteral("load%1").arg(n, 5, 10, QLatin1Char('0')), writerEmail))
                                  .toJson(QJsonDocument::Compact),
                              writer);
                QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                    ++answered;
                    if (reply->error() != QNetworkReply::NoError)
                        ++failures;
                    reply->deleteLater();
                    sendNext();
                });
            };
            for (int i = 0; i < 32; ++i)
                sendNext();
            waitUntil([&] { return answered == kWrites; }, 600000);
            const double writeSeconds = double(sustained.nsecsElapsed()) / 1e9;
            const QByteArray pageQuery
                = QJsonDocument(QJsonObject { { "query", firstPage() } }).toJson(QJsonDocument::Compact);
            QStringList newest;
            for (const QJsonValue &doc :
                QJsonDocument::fromJson(http.wait(http.post(a, "/v1/documents/query", pageQuery, reader)))
                    .object()
                    .value("documents")
                    .toArray())
                newest.append(doc.toObject().value("path").toString().section('/', -1));
            const bool served = newest.size() == 20
                && waitUntil(
                    [&] {
                        return std::all_of(newest.begin(), newest.end(),
                            [&](const QString &id) { return everyoneSees(id); });
                    },
                    60000);
            const double servedSeconds = double(sustained.nsecsElapsed()) / 1e9;
            const Resident after = resident();
            const double cpuUsed = cpuSeconds(instances.at(0)->process.processId())
                + cpuSeconds(instances.at(1)->process.processId()) - cpuBefore;
            out << QString::asprintf(
                "sustained: %d writes through two instances in %.2f s = %.0f writes/s, %d failed; "
                "every listener holds the first page: %s (after %.2f s); snapshots per listener: %.0f; the "
                "instances' processor time: %.2f ms per write\n",
                kWrites, writeSeconds, kWrites / writeSeconds, failures, served ? "yes" : "NO", servedSeconds,
                double(snapshotsSoFar() - snapshotsBefore) / double(clients.size()),
                cpuUsed * 1000 / kWrites);
            printResident(QStringLiteral("after the sustained writes"), after);
        }

        // The first page read through the server.
        if (runs("page")) {
            const std::vector<double> pageMs = pageReads(http, b, reader);
            out << QString::asprintf("first page through the server: p50 %.2f ms, p99 %.2f ms\n",
                percentile(pageMs, 0.5), percentile(pageMs, 0.99));
        }

        // Write -> snapshot and the first page again while one client runs the costliest queries
        // it may (after the sustained writes: each walks every one of their posts).
        if (runs("costly")) {
            Latencies costly;
            std::vector<double> costlyPageMs;
            int costlyAnswered = 0;
            int costlyFailed = 0;
            {
                CostlyQueries attacker(a, b, reader, threads);
                costly = writeToSnapshot(http, a, clients, watcher, writer, writerEmail, "cost");
                costlyPageMs = pageReads(http, b, reader);
                costlyAnswered = attacker.answered();
                costlyFailed = attacker.failed();
            }
            out << QString::asprintf(
                "with a client running queries of %d equality filters (%d in flight at A, each walking "
                "every post, and one listened to at B): write -> snapshot at a client of B p50 %.1f ms, "
                "p99 %.1f ms (%.2f x the quiet p99); at all 400 p50 %.1f ms, p99 %.1f ms; first page at B "
                "p50 %.2f ms, p99 %.2f ms; its queries answered: %d (%d failed)\n",
                kMaxQueryFilters, kCostlyInFlight, percentile(costly.acrossMs, 0.5),
                percentile(costly.acrossMs, 0.99), percentile(costly.acrossMs, 0.99) / quietP99(),
                percentile(costly.allMs, 0.5), percentile(costly.allMs, 0.99), percentile(costlyPageMs, 0.5),
                percentile(costlyPageMs, 0.99), costlyAnswered, costlyFailed);
            waitUntil([] { return false; }, 2000);
            printResident(QStringLiteral("2 s after the costly queries ended"), resident());
        }

        // One topic message to every subscriber of both instances: each post written at A is
        // announced on the forum's topic by the trigger; timed until the last subscriber has it.
        if (runs("fan-out")) {
            for (const auto &c : clients)
                c->send(QJsonDocument(
                    QJsonObject { { "type", "subscribe" }, { "topics", QJsonArray { "chechen" } } })
                            .toJson(QJsonDocument::Compact));
            if (!waitUntil(
                    [&] {
                        return std::all_of(clients.begin(), clients.end(),
                            [](const auto &c) { return c->subscribed.load(); });
                    },
                    60000))
                throw std::runtime_error("not every client subscribed");
            std::vector<double> fanOutMs;
            std::vector<double> firstMs;
            for (int i = 0; i < 100; ++i) {
                const QString id = QStringLiteral("fan%1").arg(i);
                const qint64 start = nowNs();
                QNetworkReply *reply = http.post(a, "/v1/documents/write",
                    QJsonDocument(postWrite(id, writerEmail)).toJson(QJsonDocument::Compact), writer);
                if (!waitUntil(
                        [&] {
                            return std::all_of(clients.begin(), clients.end(),
                                [&](const auto &c) { return c->announcedAt(id) >= 0; });
                        },
                        10000))
                    throw std::runtime_error("a topic message did not reach every subscriber");
                qint64 first = std::numeric_limits<qint64>::max();
                qint64 last = start;
                for (const auto &c : clients) {
                    first = std::min(first, c->announcedAt(id));
                    last = std::max(last, c->announcedAt(id));
                }
                firstMs.push_back(double(first - start) / 1e6);
                fanOutMs.push_back(double(last - start) / 1e6);
                http.wait(reply);
            }
            waitUntil([] { return false; }, 500); // late copies, if any, arrive
            qint64 fanMessages = 0;
            for (const auto &c : clients)
                fanMessages += c->fanCount();
            out << QString::asprintf("topic message (a post's announcement) -> the last of %d subscribers "
                                     "on two instances: p50 %.1f ms, p99 %.1f ms (the first: p50 %.1f ms); "
                                     "%lld messages for %zu x %d expected\n",
                2 * kListenersPerInstance, percentile(fanOutMs, 0.5), percentile(fanOutMs, 0.99),
                percentile(firstMs, 0.5), static_cast<long long>(fanMessages), fanOutMs.size(),
                2 * kListenersPerInstance);
        }

        // A 5 MB recording up and down, against a plain copy of the same bytes on the same disk. The
        // listeners are closed first: a program transfers a recording beside its one live
        // connection, not beside the bench's 400 (whose polling would be timed too).
        if (runs("transfers")) {
            ClientThreads::close(clients);
            waitUntil([] { return false; }, 500);
            QByteArray recording(5 * 1000 * 1000, Qt::Uninitialized);
            for (qsizetype i = 0; i < recording.size(); ++i)
                recording[i] = char(i * 31 % 253);
            std::vector<double> uploadS;
            std::vector<double> downloadS;
            std::vector<double> copyS;
            bool intact = true;
            for (int i = 0; i < kTransfers; ++i) {
                const QString object = QStringLiteral("poems/bench%1.m4a").arg(i);
                QElapsedTimer clock;
                clock.start();
                QNetworkRequest put(a.resolved(QUrl("/v1/storage/o/" + object)));
                put.setRawHeader("Authorization", "Bearer " + writer.toUtf8());
                http.wait(http.network.put(put, recording));
                uploadS.push_back(double(clock.nsecsElapsed()) / 1e9);
                const QJsonObject link = QJsonDocument::fromJson(
                    http.wait(http.post(b, "/v1/storage/url",
                        QJsonDocument(QJsonObject { { "path", object } }).toJson(QJsonDocument::Compact),
                        reader)))
                                             .object();
                clock.restart();
                QNetworkReply *get = http.network.get(QNetworkRequest(QUrl(link.value("url").toString())));
                const QByteArray downloaded = http.wait(get);
                downloadS.push_back(double(clock.nsecsElapsed()) / 1e9);
                intact = intact && downloaded == recording;
                const QString source = dir.filePath(QStringLiteral("copy-source%1").arg(i));
                {
                    QFile f(source);
                    f.open(QIODevice::WriteOnly);
                    f.write(recording);
                }
                clock.restart();
                QFile::copy(source, source + QStringLiteral("-copy"));
                copyS.push_back(double(clock.nsecsElapsed()) / 1e9);
            }
            const double mb = double(recording.size()) / 1e6;
            const double copyRate = mb / percentile(copyS, 0.5);
            out << QString::asprintf(
                "5 MB recording, median of %d: upload %.0f MB/s (%.2f of a plain file copy), "
                "download %.0f MB/s (%.2f) (%s); plain file copy %.0f MB/s\n",
                kTransfers, mb / percentile(uploadS, 0.5), mb / percentile(uploadS, 0.5) / copyRate,
                mb / percentile(downloadS, 0.5), mb / percentile(downloadS, 0.5) / copyRate,
                intact ? "intact" : "CORRUPT", copyRate);
        }

        // The embedded store's write -> snapshot, same machine, same run.
        if (runs("embedded")) {
            std::vector<double> embeddedMs;
            {
                auto store = docstore::EmbeddedFirestore::open(dir.filePath("embedded.sqlite3"));
                const firebase::FirebaseFirestore admin = firebase::FirestoreAccess::store(store, true);
                QSet<QString> seen;
                QObject context;
                auto registration
                    = admin.collection(kPosts)
                          .orderBy("createdAt", true)
                          .limit(20)
                          .addSnapshotListener(&context, [&seen](const firebase::QuerySnapshot &snapshot) {
                              seen.clear();
                              for (const auto &doc : snapshot.docs())
                                  seen.insert(doc.id());
                          });
                for (int i = 0; i < 100; ++i) {
                    const QString id = QStringLiteral("emb%1").arg(i);
                    QElapsedTimer t;
                    t.start();
                    firebase::DocumentData data { { "createdAt", firebase::FieldValue::serverTimestamp() },
                        { "content", id } };
                    auto writing = admin.doc(kPosts + '/' + id).set(data);
                    waitUntil([&] { return seen.contains(id); }, 10000);
                    embeddedMs.push_back(double(t.nsecsElapsed()) / 1e6);
                }
            }
            out << QString::asprintf("embedded write -> snapshot: p50 %.2f ms", percentile(embeddedMs, 0.5));
            if (runs("quiet"))
                out << QString::asprintf(" (ratio server/embedded %.1f)",
                    percentile(quiet.acrossMs, 0.5) / std::max(0.001, percentile(embeddedMs, 0.5)));
            out << "\n";
        }
        out << "load after: " << run("uptime", {}).trimmed() << "\n";
        out.flush();
    } catch (const std::exception &e) {
        QTextStream(stderr) << "server_bench: " << e.what() << "\n";
        status = 1;
    }
    for (auto &instance : instances) {
        instance->process.terminate();
        instance->process.waitForFinished(10000);
    }
    QProcess::execute(QStringLiteral("bash"), { script, QStringLiteral("stop"), cluster });
    return status;
}
