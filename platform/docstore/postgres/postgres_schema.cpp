// The one migration table of a database and the runner of its parts' steps.
#include "docstore/postgres/postgres_schema.h"

#include "docstore/logging.h"

#include <QDebug>

namespace norvind::docstore::postgres {

namespace {

// Any constant shared by every instance: the lock that serialises their schema steps.
constexpr qint64 kMigrationLock = 0x4e6f7276696e64; // "Norvind"

// The table as the document store first made it held only its own versions: they become the
// "documents" part's.
void ensureTable(Connection &db)
{
    // A database without the table gets it in its current form, keyed by part and version.
    if (!tableExists(db, "schema_migrations")) {
        db.execScript("CREATE TABLE schema_migrations(part text NOT NULL, version integer NOT NULL,"
                      " applied_at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY(part, version))");
        return;
    }
    const bool hasPart
        = db.exec("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                  "current_schema() AND table_name = 'schema_migrations' AND column_name = 'part'")
              .rows()
        > 0;
    if (hasPart)
        return;
    // A table keyed by version alone: its rows take part 'documents' through the default, which is
    // then dropped so later rows must name their part, and the key becomes (part, version).
    db.execScript("ALTER TABLE schema_migrations ADD COLUMN part text NOT NULL DEFAULT 'documents';"
                  "ALTER TABLE schema_migrations ALTER COLUMN part DROP DEFAULT;"
                  "ALTER TABLE schema_migrations DROP CONSTRAINT schema_migrations_pkey,"
                  " ADD PRIMARY KEY(part, version)");
}

} // namespace

bool tableExists(Connection &db, const char *table)
{
    // Looks only in the schema current_schema() reports, the one the unqualified statements of the
    // steps use.
    return db.exec("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = $1",
                 { QString::fromLatin1(table) })
               .rows()
        > 0;
}

void migrate(
    Connection &db, const QString &part, const std::vector<SchemaStep> &steps, const SchemaStep &adopt)
{
    // The newest version this program knows is the number of steps: version n is steps[n-1].
    const int known = int(steps.size());
    db.transaction([&] {
        // A transaction-scoped lock: a second instance waits here until the first commits, then
        // reads the versions it recorded.
        db.exec("SELECT pg_advisory_xact_lock($1)", { kMigrationLock });
        ensureTable(db);
        if (adopt)
            adopt(db);
        // coalesce makes a part with no records version 0, so every step runs.
        const int current
            = int(db.exec("SELECT coalesce(max(version), 0) FROM schema_migrations WHERE part = $1", { part })
                      .int64(0, 0));
        if (current > known)
            throw FirebaseException(QStringLiteral("unavailable"),
                QStringLiteral("the database's schema of %1 (version %2) is newer than this program's (%3)")
                    .arg(part)
                    .arg(current)
                    .arg(known));
        // Example: current 1 and known 2 runs steps.at(1) alone and records version 2; a throwing
        // step rolls back every step and record of this call.
        for (int version = current + 1; version <= known; ++version) {
            steps.at(size_t(version - 1))(db);
            db.exec(
                "INSERT INTO schema_migrations(part, version) VALUES ($1, $2)", { part, qint64(version) });
            qCInfo(lcDocstore).noquote() << "database: schema of" << part << "upgraded to version" << version;
        }
        // transaction() needs a value to hand back from its work; this one is discarded.
        return true;
    });
}

} // namespace norvind::docstore::postgres
