// The SQL of a document query over the engines' common tables (documents: path, parent, name, data;
// fields: one row per top-level field with its index key and the document's name), written once for
// every engine: they differ only in how parameters are written and how a field value is kept (one
// dynamically typed column in SQLite; a number and a text column in PostgreSQL).
#pragma once

#include "firebase/firestore_backend.h"

#include <QByteArray>
#include <QVariantList>

namespace norvind::firebase {

enum class SqlDialect {
    Sqlite, // "?" parameters, fields.value
    Postgres, // "$n" parameters, fields.num (numeric) and fields.txt
};

struct QuerySql {
    QByteArray sql; // rows of (path, data), or one count when countOnly
    QVariantList params;
};

// The query as validated by the store's core (a cursor document holds the order field).
QuerySql buildQuerySql(const QuerySpec &query, bool countOnly, SqlDialect dialect);

} // namespace norvind::firebase
