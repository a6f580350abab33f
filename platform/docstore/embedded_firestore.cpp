// The embedded document store: one store per database file in a process.
#include "docstore/embedded_firestore.h"

#include "docstore/sqlite_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace norvind::docstore {

namespace {
QHash<QString, std::weak_ptr<DocumentStore>> &openStores()
{
    // Never destroyed: stores held by static handles close at exit, after function statics made
    // before them are gone.
    static auto *stores = new QHash<QString, std::weak_ptr<DocumentStore>>;
    return *stores;
}
} // namespace

std::shared_ptr<DocumentStore> EmbeddedFirestore::open(const QString &databaseFile)
{
    const QString key = QFileInfo(databaseFile).absoluteFilePath();
    if (auto existing = openStores().value(key).lock(); existing && !existing->isClosed())
        return existing;
    if (!QDir().mkpath(QFileInfo(key).absolutePath()))
        throw FirebaseException(
            QStringLiteral("unavailable"), QStringLiteral("the folder of %1 cannot be made").arg(key));
    std::shared_ptr<DocumentStore> store = DocumentStore::create(
        QStringLiteral("document store"), key, [key] { return openSqliteEngine(key); });
    openStores().insert(key, store);
    for (auto it = openStores().begin(); it != openStores().end();)
        it = it->expired() ? openStores().erase(it) : std::next(it);
    return store;
}

void EmbeddedFirestore::install()
{
    FirebaseFirestore::setEmbeddedOpener(
        [](const QString &databaseFile) -> std::shared_ptr<FirestoreBackend> { return open(databaseFile); });
}

} // namespace norvind::docstore
