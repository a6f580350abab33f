// A fresh document store for a test on the engine the test run names: NORVIND_TEST_STORE_ENGINE
// "sqlite" (the default: a database file in a temporary folder) or "postgres" (a database of its own
// on the "postgres" fixture's cluster). Suites register once per engine with norvind_add_store_test()
// and run the same cases on both.
#pragma once

#include "support/postgres_fixture.h"

#include <firebase/firestore.h>

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace norvind::testing {

class TestStore {
public:
    // Throws std::runtime_error when the engine's database cannot be made.
    static std::unique_ptr<TestStore> create();
    ~TestStore();
    TestStore(const TestStore &) = delete;
    TestStore &operator=(const TestStore &) = delete;

    static QString engineName();
    static bool isPostgres() { return engineName() == QLatin1String("postgres"); }

    // The store as a client sees it (the backend's rights through admin()).
    firebase::FirebaseFirestore store() const { return store_; }
    // Another store instance on the same database, as another process or server instance has it
    // (a connection of its own on PostgreSQL; the same shared instance for an SQLite file); closed
    // with this one.
    firebase::FirebaseFirestore openAnother() const;
    // For a helper process: its arguments name the store (see openFromArguments()) and its
    // environment carries what must not be on a command line.
    QString location() const;
    QProcessEnvironment environment() const;
    // In a helper process: the store named by location() under the environment() given.
    static firebase::FirebaseFirestore openFromLocation(const QString &location);
    // The PostgreSQL database's connection string, or empty on SQLite.
    QString conninfo() const;
    // The SQLite folder, or empty on PostgreSQL.
    QString folder() const { return dir_ ? dir_->path() : QString(); }

private:
    TestStore() = default;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PostgresDatabase> database_;
    firebase::FirebaseFirestore store_;
    mutable std::vector<std::shared_ptr<firebase::FirestoreBackend>> others_; // closed with this one
};

} // namespace norvind::testing
