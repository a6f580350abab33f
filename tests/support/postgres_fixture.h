// A fresh PostgreSQL database per test on the private cluster of the "postgres" CTest fixture
// (tools/pg_cluster.sh; tests declare it with norvind_require_postgres() in their CMakeLists). Each
// database has a unique name, so tests run in parallel; it is dropped when its owner goes. A test
// that needs a prepared database (a schema) gets a copy of a template made once per cluster start.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace norvind::testing {

// The cluster's connection string (libpq key=value form, no dbname) read from the file named by
// NORVIND_TEST_PG_CONNINFO_FILE. Throws std::runtime_error saying what is missing.
QString postgresClusterConninfo();

class PostgresDatabase {
public:
    // Creates an empty database named "norvind_test_<unique>". Throws std::runtime_error when the
    // cluster is not configured or cannot be reached.
    static std::unique_ptr<PostgresDatabase> create();
    // Creates a database as a copy of the template named by `kind`, which `prepare` makes (given its
    // connection string, leaving no connection open) the first time a test of this cluster start
    // asks for it; tests in parallel wait for the one making it. Throws std::runtime_error.
    static std::unique_ptr<PostgresDatabase> createFromTemplate(
        const QString &kind, const std::function<void(const QString &conninfo)> &prepare);
    // Drops the database, ending any connection still open to it.
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase &) = delete;
    PostgresDatabase &operator=(const PostgresDatabase &) = delete;

    // Drops the database soon, on a thread of its own, beside the next tests (at the latest as the
    // process ends): a drop waits for a checkpoint of the whole cluster.
    static void dropInBackground(std::unique_ptr<PostgresDatabase> database);

    QString name() const { return name_; }
    // A libpq connection string for this database.
    QString conninfo() const;
    // Runs one SQL statement in this database (for tests that look under the store); throws
    // std::runtime_error with the server's message on failure. Returns the first column of the
    // first row, or an empty string.
    QString execute(const QString &sql) const;

private:
    PostgresDatabase(QString cluster, QString name);
    QString cluster_;
    QString name_;
    bool inBackground_ = false;
};

} // namespace norvind::testing
