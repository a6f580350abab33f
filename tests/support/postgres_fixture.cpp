// Creation and removal of the per-test PostgreSQL databases through libpq.
#include "support/postgres_fixture.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <libpq-fe.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace norvind::testing {

namespace {

Q_LOGGING_CATEGORY(lcTestPostgres, "norvind.test.postgres")

struct Connection {
    PGconn *conn = nullptr;
    explicit Connection(const QString &conninfo)
        : conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
        if (PQstatus(conn) != CONNECTION_OK) {
            const std::string message = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error("cannot connect to the test cluster: " + message);
        }
    }
    ~Connection() { PQfinish(conn); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString run(const QString &sql) const
    {
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string message = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error(message);
        }
        QString first;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0)
            first = QString::fromUtf8(PQgetvalue(result, 0, 0));
        PQclear(result);
        return first;
    }
};

QString withDatabase(const QString &cluster, const QString &name)
{
    // Names are made here from digits and lower-case letters: no quoting is needed.
    return cluster + QStringLiteral(" dbname=") + name;
}

} // namespace

QString postgresClusterConninfo()
{
    const QString file = qEnvironmentVariable("NORVIND_TEST_PG_CONNINFO_FILE");
    if (file.isEmpty())
        throw std::runtime_error("NORVIND_TEST_PG_CONNINFO_FILE is not set: run the test through ctest, "
                                 "whose \"postgres\" fixture starts the cluster");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("the test cluster's connection file cannot be read: " + file.toStdString());
    return QString::fromUtf8(in.readAll()).trimmed();
}

namespace {

QString uniqueName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("norvind_test_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

// The template of `kind` for this start of the cluster, made unless a test made it already. The
// cluster's data outlives a run (and the program's schema may change in between), so the template's
// name carries the start time, and those of earlier starts are dropped.
QString ensureTemplate(const Connection &admin, const QString &cluster, const QString &kind,
    const std::function<void(const QString &conninfo)> &prepare)
{
    const QString started
        = admin.run(QStringLiteral("SELECT extract(epoch FROM pg_postmaster_start_time())::bigint"));
    const QString prefix = QStringLiteral("norvind_template_") + kind + QLatin1Char('_');
    const QString name = prefix + started;
    // One test makes it while the others wait; the lock ends with the session, also on a throw.
    admin.run(QStringLiteral("SELECT pg_advisory_lock(hashtext('") + prefix + QStringLiteral("'))"));
    if (admin.run(
            QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '") + name + QLatin1Char('\''))
        == QLatin1String("0")) {
        const QString stale = admin.run(
            QStringLiteral("SELECT string_agg(datname, ' ') FROM pg_database WHERE datname LIKE '") + prefix
            + QStringLiteral("%'"));
        for (const QString &old : stale.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            admin.run(QStringLiteral("DROP DATABASE IF EXISTS ") + old + QStringLiteral(" WITH (FORCE)"));
        // Made under another name and renamed once ready: a run killed meanwhile leaves no half-made
        // template under the name.
        const QString making = name + QStringLiteral("_making");
        admin.run(QStringLiteral("CREATE DATABASE ") + making);
        prepare(withDatabase(cluster, making));
        admin.run(QStringLiteral("ALTER DATABASE ") + making + QStringLiteral(" RENAME TO ") + name);
    }
    admin.run(QStringLiteral("SELECT pg_advisory_unlock(hashtext('") + prefix + QStringLiteral("'))"));
    return name;
}

void dropNow(const QString &cluster, const QString &name)
{
    try {
        Connection admin(withDatabase(cluster, QStringLiteral("postgres")));
        admin.run(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    } catch (const std::exception &error) {
        qCWarning(lcTestPostgres) << "test database" << name << "not dropped:" << error.what();
    }
}

// Drops databases one after the other on a thread of its own, beside the next tests: a DROP
// DATABASE waits for a checkpoint of the whole cluster, most of a store test's time when several
// run at once. The process waits for the last drop as it ends.
class Dropper {
public:
    // The logging category outlives the worker: made before it, it is destroyed after it.
    Dropper() { static_cast<void>(lcTestPostgres()); }
    void drop(const QString &cluster, const QString &name)
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({ cluster, name });
        wake_.notify_one();
    }
    ~Dropper()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            wake_.notify_one();
        }
        worker_.join();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            const auto [cluster, name] = queue_.front();
            queue_.pop_front();
            lock.unlock();
            dropNow(cluster, name);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<QString, QString>> queue_;
    bool ending_ = false;
    std::thread worker_ { [this] { run(); } };
};

Dropper &dropper()
{
    static Dropper instance;
    return instance;
}

} // namespace

std::unique_ptr<PostgresDatabase> PostgresDatabase::create()
{
    const QString cluster = postgresClusterConninfo();
    const QString name = uniqueName();
    Connection admin(withDatabase(cluster, QStringLiteral("postgres")));
    admin.run(QStringLiteral("CREATE DATABASE ") + name);
    return std::unique_ptr<PostgresDatabase>(new PostgresDatabase(cluster, name));
}

std::unique_ptr<PostgresDatabase> PostgresDatabase::createFromTemplate(
    const QString &kind, const std::function<void(const QString &conninfo)> &prepare)
{
    const QString cluster = postgresClusterConninfo();
    const QString name = uniqueName();
    Connection admin(withDatabase(cluster, QStringLiteral("postgres")));
    const QString source = ensureTemplate(admin, cluster, kind, prepare);
    admin.run(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE ") + source);
    return std::unique_ptr<PostgresDatabase>(new PostgresDatabase(cluster, name));
}

PostgresDatabase::PostgresDatabase(QString cluster, QString name)
    : cluster_(std::move(cluster))
    , name_(std::move(name))
{ }

PostgresDatabase::~PostgresDatabase()
{
    if (inBackground_)
        dropper().drop(cluster_, name_);
    else
        dropNow(cluster_, name_);
}

void PostgresDatabase::dropInBackground(std::unique_ptr<PostgresDatabase> database)
{
    if (database)
        database->inBackground_ = true;
}

QString PostgresDatabase::conninfo() const
{
    return withDatabase(cluster_, name_);
}

QString PostgresDatabase::execute(const QString &sql) const
{
    return Connection(conninfo()).run(sql);
}

} // namespace norvind::testing
