// The document store client: collection and document references, queries (equality filters, one
// order, limit, start-after cursor, count), one-time reads, live snapshots and writes with field
// value sentinels. Values are QVariants: null (QVariant() or nullptr), bool, integers (read back as
// qint64), double, QString, QDateTime (a time stamp, UTC, millisecond precision), QVariantList
// (QStringList accepted) and QVariantMap. Every operation that touches the store is a task; failures
// throw FirebaseException ("permission-denied", "not-found", "invalid-argument", ...).
#pragma once

#include "firebase/firebase_exception.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvind::firebase {

class FirestoreBackend;
class RemoteConnection;
class CollectionReference;
class DocumentReference;
class ListenerRegistration;

using DocumentData = QVariantMap;

// Sentinel values written in place of a field's value; resolved by the store at commit time.
class FieldValue {
public:
    enum class Kind { ServerTimestamp, Increment, Delete, ArrayUnion, ArrayRemove, Maximum };

    // The store's commit time as a time stamp.
    static QVariant serverTimestamp();
    // Adds to the stored number atomically (a missing or non-numeric field counts as 0). Integer
    // plus integer stays an integer.
    static QVariant increment(qint64 by);
    static QVariant increment(double by);
    // Removes the field (update and merging set only).
    static QVariant deleteField();
    // Adds the elements missing from the stored array / removes every occurrence of them.
    static QVariant arrayUnion(const QVariantList &elements);
    static QVariant arrayRemove(const QVariantList &elements);
    // Keeps the larger of the stored value and this number or time stamp, read and written in one
    // transaction, so concurrent writers never move it back; a missing value, or one of the other
    // kind, is replaced.
    static QVariant maximum(const QVariant &value);

    Kind kind() const { return kind_; }
    const QVariant &operand() const { return operand_; }
    bool operator==(const FieldValue &) const = default;

    FieldValue() = default; // for the meta-type system
private:
    FieldValue(Kind kind, QVariant operand)
        : kind_(kind)
        , operand_(std::move(operand))
    { }
    Kind kind_ = Kind::ServerTimestamp;
    QVariant operand_;
};

struct SetOptions {
    // Merge the given fields into an existing document instead of replacing it.
    bool merge = false;
};

class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    QString id() const { return id_; }
    QString path() const { return path_; }
    DocumentReference reference() const;
    bool exists() const { return exists_; }
    // The fields; empty when the document does not exist.
    const DocumentData &data() const { return data_; }
    // One top-level field; an invalid QVariant when absent, a null one (nullptr) when stored null.
    QVariant get(const QString &field) const { return data_.value(field); }
    bool contains(const QString &field) const { return data_.contains(field); }
    // Same document, existence and data (whatever store it came from).
    bool operator==(const DocumentSnapshot &other) const
    {
        return path_ == other.path_ && exists_ == other.exists_ && data_ == other.data_;
    }

private:
    friend class FirestoreAccess;
    std::shared_ptr<FirestoreBackend> backend_;
    bool privileged_ = false;
    QString path_;
    QString id_;
    bool exists_ = false;
    DocumentData data_;
};

class QuerySnapshot {
public:
    const QList<DocumentSnapshot> &docs() const { return docs_; }
    qsizetype size() const { return docs_.size(); }
    bool empty() const { return docs_.isEmpty(); }
    bool operator==(const QuerySnapshot &) const = default;

private:
    friend class FirestoreAccess;
    QList<DocumentSnapshot> docs_;
};

// Live listening ends when the registration is removed or destroyed, or when its context object is
// destroyed. Move-only.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(ListenerRegistration &&other) noexcept;
    ListenerRegistration &operator=(ListenerRegistration &&other) noexcept;
    ListenerRegistration(const ListenerRegistration &) = delete;
    ListenerRegistration &operator=(const ListenerRegistration &) = delete;
    ~ListenerRegistration();
    void remove();
    bool isActive() const;

private:
    friend class FirestoreAccess;
    std::shared_ptr<FirestoreBackend> backend_;
    quint64 id_ = 0;
};

class Query {
public:
    Query() = default;

    Query whereEqualTo(const QString &field, const QVariant &value) const;
    // One order field; documents lacking it are left out, ties go by document id.
    Query orderBy(const QString &field, bool descending = false) const;
    Query limit(qint64 count) const;
    // Continues behind the given document in this query's order.
    Query startAfterDocument(const DocumentSnapshot &snapshot) const;

    QCoro::Task<QuerySnapshot> get() const;
    // The number of matching documents (the limit applies).
    QCoro::Task<qint64> count() const;
    // Calls onNext on the calling thread with the first result and again after every change of
    // the result; onError once when listening fails (the listening then ends). A context object
    // (may be null) ends the listening when it is destroyed.
    ListenerRegistration addSnapshotListener(QObject *context,
        std::function<void(const QuerySnapshot &)> onNext,
        std::function<void(const FirebaseException &)> onError = {}) const;

    // The collection path, e.g. "questions/chechen/hattarsh".
    QString collectionPath() const { return collection_; }
    bool operator==(const Query &other) const;

    struct Filter {
        QString field;
        QVariant value;
        bool operator==(const Filter &) const = default;
    };
    struct Order {
        QString field;
        bool descending = false;
        bool operator==(const Order &) const = default;
    };
    const QList<Filter> &filters() const { return filters_; }
    const std::optional<Order> &order() const { return order_; }
    std::optional<qint64> limitCount() const { return limit_; }
    const std::optional<DocumentSnapshot> &startAfterSnapshot() const { return startAfter_; }

protected:
    friend class FirestoreAccess;
    std::shared_ptr<FirestoreBackend> backend_;
    bool privileged_ = false;
    QString collection_;
    QList<Filter> filters_;
    std::optional<Order> order_;
    std::optional<qint64> limit_;
    std::optional<DocumentSnapshot> startAfter_;
};

class CollectionReference : public Query {
public:
    CollectionReference() = default;
    QString id() const;
    QString path() const { return collection_; }
    // A reference to a document; an id chosen by the store when none is given.
    DocumentReference doc(const QString &id) const;
    DocumentReference doc() const;
    // Writes a new document under an id chosen by the store.
    QCoro::Task<DocumentReference> add(DocumentData data) const;
    // The document holding this sub-collection; none for a top-level collection.
    std::optional<DocumentReference> parent() const;
};

class DocumentReference {
public:
    DocumentReference() = default;
    QString id() const;
    QString path() const { return path_; }
    CollectionReference parent() const;
    CollectionReference collection(const QString &name) const;

    QCoro::Task<DocumentSnapshot> get() const;
    QCoro::Task<void> set(DocumentData data, SetOptions options = {}) const;
    // Changes the given top-level fields of an existing document ("not-found" when missing).
    QCoro::Task<void> update(DocumentData data) const;
    // Writes a new document ("already-exists" when present).
    QCoro::Task<void> create(DocumentData data) const;
    // Deletes the document (nothing when absent). Sub-collections stay, as in the hosted store.
    QCoro::Task<void> remove() const;
    ListenerRegistration addSnapshotListener(QObject *context,
        std::function<void(const DocumentSnapshot &)> onNext,
        std::function<void(const FirebaseException &)> onError = {}) const;

    bool operator==(const DocumentReference &other) const
    {
        return backend_ == other.backend_ && path_ == other.path_;
    }

private:
    friend class FirestoreAccess;
    std::shared_ptr<FirestoreBackend> backend_;
    bool privileged_ = false;
    QString path_;
};

// A handle on one document store. instance() is the store of the default app as a client sees it
// (access rules apply, the caller comes from the installed IdentityProvider); admin() is the same
// store as backend code sees it (rules bypassed).
class FirebaseFirestore {
public:
    FirebaseFirestore() = default;
    // The default app's store; throws FirebaseException "unavailable" before the app is set up.
    static FirebaseFirestore instance();
    // Opens (creating when needed) the embedded store kept in a folder; shared with every other
    // handle of the same folder in this process. "unavailable" until the embedded store is installed.
    static FirebaseFirestore openEmbedded(const QString &folder);
    // A handle over any implementation (the wiring's, tests').
    static FirebaseFirestore over(std::shared_ptr<FirestoreBackend> backend);

    // The embedded store's file in its folder.
    static constexpr const char *kEmbeddedFileName = "documents.sqlite3";
    // Opens the embedded store of a database file (one per file in the process). The embedded
    // store's library installs it (docstore/embedded_firestore.h), so that these clients include no
    // implementation of their own.
    using EmbeddedOpener = std::function<std::shared_ptr<FirestoreBackend>(const QString &databaseFile)>;
    static void setEmbeddedOpener(EmbeddedOpener opener);
    // The store of norvind-server behind a connection (one for the process, and so one live
    // connection). The remote services' library installs it (firebase/remote/remote_services.h).
    using RemoteOpener = std::function<std::shared_ptr<FirestoreBackend>(
        const std::shared_ptr<RemoteConnection> &connection)>;
    static void setRemoteOpener(RemoteOpener opener);

    CollectionReference collection(const QString &path) const;
    DocumentReference doc(const QString &path) const;
    FirebaseFirestore admin() const;
    bool isPrivileged() const { return privileged_; }
    bool isValid() const { return backend_ != nullptr; }
    // The implementation behind the handle (the embedded store's hook installation uses it).
    const std::shared_ptr<FirestoreBackend> &backend() const { return backend_; }

private:
    friend class FirestoreAccess;
    std::shared_ptr<FirestoreBackend> backend_;
    bool privileged_ = false;
};

} // namespace norvind::firebase

Q_DECLARE_METATYPE(norvind::firebase::FieldValue)
