// The store tests' engine choice: an SQLite file in a temporary folder or a fresh PostgreSQL
// database.
#include "support/test_store.h"

#include <docstore/postgres/postgres_store.h>
#include <firebase/firestore_backend.h>

#include <stdexcept>

namespace norvind::testing {

namespace {
const char *const kConninfoVariable = "NORVIND_TEST_STORE_CONNINFO";
const QLatin1String kPostgresLocation("postgres");
} // namespace

QString TestStore::engineName()
{
    const QString engine = qEnvironmentVariable("NORVIND_TEST_STORE_ENGINE");
    return engine.isEmpty() ? QStringLiteral("sqlite") : engine;
}

std::unique_ptr<TestStore> TestStore::create()
{
    std::unique_ptr<TestStore> test(new TestStore);
    if (isPostgres()) {
        // A copy of a database the store made its schema in once: a test does not run every
        // migration again.
        test->database_ = PostgresDatabase::createFromTemplate(QStringLiteral("store"),
            [](const QString &conninfo) { docstore::openPostgresStore(conninfo)->close(); });
        test->store_ = firebase::FirestoreAccess::store(
            docstore::openPostgresStore(test->database_->conninfo()), false);
    } else {
        test->dir_ = std::make_unique<QTemporaryDir>();
        if (!test->dir_->isValid())
            throw std::runtime_error("no temporary folder for the store");
        test->store_ = firebase::FirebaseFirestore::openEmbedded(test->dir_->path());
    }
    return test;
}

TestStore::~TestStore()
{
    // The stores stop their threads (and close their connections) before the database goes, also
    // those whose triggers hold handles of them.
    for (const std::shared_ptr<firebase::FirestoreBackend> &other : others_)
        other->close();
    if (store_.backend())
        store_.backend()->close();
    store_ = {};
    PostgresDatabase::dropInBackground(std::move(database_));
}

firebase::FirebaseFirestore TestStore::openAnother() const
{
    const firebase::FirebaseFirestore other = database_
        ? firebase::FirestoreAccess::store(docstore::openPostgresStore(database_->conninfo()), false)
        : firebase::FirebaseFirestore::openEmbedded(dir_->path());
    others_.push_back(other.backend());
    return other;
}

QString TestStore::conninfo() const
{
    return database_ ? database_->conninfo() : QString();
}

QString TestStore::location() const
{
    return database_ ? QString(kPostgresLocation) : dir_->path();
}

QProcessEnvironment TestStore::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (database_)
        environment.insert(QString::fromLatin1(kConninfoVariable), database_->conninfo());
    return environment;
}

firebase::FirebaseFirestore TestStore::openFromLocation(const QString &location)
{
    if (location == kPostgresLocation)
        return firebase::FirestoreAccess::store(
            docstore::openPostgresStore(qEnvironmentVariable(kConninfoVariable)), false);
    return firebase::FirebaseFirestore::openEmbedded(location);
}

} // namespace norvind::testing
