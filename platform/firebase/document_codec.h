// Validation and storage form of the embedded store's documents and paths: typed JSON (integers
// and doubles kept apart, time stamps and nulls tagged), the sort key of a field for the query
// index, and the checks that refuse bad input before anything is stored.
#pragma once

#include "firebase/firestore.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace norvind::firebase::codec {

// The hosted service's limits, kept here too.
constexpr qsizetype kMaxDocumentBytes = qsizetype(1024) * 1024;
constexpr int kMaxDepth = 20;
constexpr qsizetype kMaxSegmentBytes = 1500;
// Below the hosted service's 6 KiB: a PostgreSQL B-tree entry holds about 2.7 KB, and the server's
// engine indexes a document by its path. Every engine refuses a longer one alike.
constexpr qsizetype kMaxPathBytes = 2048;

enum class PathKind { Collection, Document };

// Throws FirebaseException "invalid-argument" unless path is a well-formed path of the kind:
// non-empty segments separated by single slashes, no "." or "..", valid text, and, for clients,
// no reserved "__name__" segment. Returns the segments.
QStringList checkPath(const QString &path, PathKind kind, bool privileged);
// Throws "invalid-argument" for a document path too long to be stored (kMaxPathBytes). Reads and
// deletions do not check it: a document an older store kept under a longer path stays reachable.
void checkStoredPath(const QString &path);
// Throws "invalid-argument" for a field name the store refuses (empty, dots, slashes, reserved).
void checkFieldName(const QString &name);
// True when text holds no unpaired surrogate (so it has a UTF-8 form).
bool isValidText(const QString &text);

// Checks the data of a write: field names, value types, nesting, text; sentinels are allowed at
// the top level only, and deleteField only when allowDelete. Throws "invalid-argument".
void checkWriteData(const DocumentData &data, bool allowDelete);
// Normalises a plain value (no sentinel) to its stored form: integers as qint64, QStringList as a
// list, time stamps in UTC, null as nullptr. Throws "invalid-argument" for unsupported types.
QVariant normalise(const QVariant &value);

// The typed JSON form of one value (no sentinels) and back; encode and decode use them.
QJsonValue toJson(const QVariant &value);
QVariant fromJson(const QJsonValue &value);

QByteArray encode(const DocumentData &data);
DocumentData decode(const QByteArray &json);

// The position of a value in the query index: a rank by type (null, bool, number, time stamp,
// text, array, map) and a value SQLite compares within the rank.
struct IndexKey {
    int rank = 0;
    QVariant value; // qint64, double or QString (arrays and maps as their canonical JSON)
};
IndexKey indexKey(const QVariant &value);

bool isFieldValue(const QVariant &value);

} // namespace norvind::firebase::codec
