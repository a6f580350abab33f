// The SQL of a document query over the engines' common tables (documents: path, parent, name, data;
// fields: one row per top-level field with its index key and the document's name), written once for
// every engine: they differ only in how parameters are written and how a field value is kept (one
// dynamically typed column in SQLite; a number and a text column in PostgreSQL).
#pragma once

#include "firebase/firestore_backend.h"

#include <QByteArray>
#include <QVariantList>

namespace norvind::docstore {

// The store is written in the client interfaces\' terms: documents, queries, callers, errors.
using namespace norvind::firebase;

enum class SqlDialect {
    Sqlite, // "?" parameters, fields.value
    Postgres, // "$n" parameters, fields.num (numeric) and a text as fields.txt, txt_rest, txt_hash
};

// How the PostgreSQL engine keeps a text value in its field index, whose rows are bounded (a B-tree
// entry holds a few kilobytes): the first kIndexedTextLength characters (code points, so that ordering
// by head then rest is ordering by the whole text, bytewise as in SQLite), the rest of the text, and
// for a text longer than its head a hash of the whole (0 otherwise) that narrows an equality look-up
// among texts sharing a head. Equality still compares head and rest, so it stays exact.
struct IndexedText {
    static constexpr int kIndexedTextLength = 256;
    QString head;
    QString rest;
    qint64 hash = 0;
};
IndexedText indexedText(const QString &text);

struct QuerySql {
    QByteArray sql; // rows of (path, data), or one count when countOnly
    QVariantList params;
};

// The query as validated by the store's core (a cursor document holds the order field).
QuerySql buildQuerySql(const QuerySpec &query, bool countOnly, SqlDialect dialect);

} // namespace norvind::docstore
