// The document store's client classes: they validate what they can locally, capture the caller on
// the calling thread and hand each request to the store implementation.
#include "firebase/firestore.h"

#include "firebase/document_codec.h"
#include "firebase/firebase_app.h"
#include "firebase/firestore_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace norvind::firebase {

namespace {

FirebaseFirestore::EmbeddedOpener &embeddedOpener()
{
    static FirebaseFirestore::EmbeddedOpener opener;
    return opener;
}

std::shared_ptr<FirestoreBackend> openEmbeddedFile(const QString &databaseFile)
{
    if (!embeddedOpener())
        throw FirebaseException(QStringLiteral("unavailable"),
            QStringLiteral("the embedded document store is not installed in this program"));
    return embeddedOpener()(databaseFile);
}

FirebaseFirestore::RemoteOpener &remoteOpener()
{
    static FirebaseFirestore::RemoteOpener opener;
    return opener;
}

void requireBackend(const std::shared_ptr<FirestoreBackend> &backend)
{
    if (!backend)
        throw FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the reference has no store"));
}

RequestContext contextFor(bool privileged)
{
    RequestContext context;
    context.privileged = privileged;
    if (!privileged)
        context.caller = currentCaller();
    return context;
}

QString autoId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return id;
}

QString joinPath(const QString &base, const QString &child)
{
    return base.isEmpty() ? child : base + QLatin1Char('/') + child;
}

RawDocument rawOf(const DocumentSnapshot &snapshot)
{
    return RawDocument { snapshot.path(), snapshot.exists(), snapshot.data() };
}

// The client operations are coroutines with every argument taken by value, so a temporary
// reference may go away while the request is under way.
QCoro::Task<DocumentSnapshot> getDoc(
    std::shared_ptr<FirestoreBackend> backend, bool privileged, QString path, RequestContext context)
{
    // Named awaits (GCC 12): docs/ARCHITECTURE.md.
    QCoro::Task<RawDocument> task = backend->getDocument(std::move(context), std::move(path));
    const RawDocument raw = co_await task;
    co_return FirestoreAccess::snapshot(backend, privileged, raw);
}

QCoro::Task<void> writeDoc(
    std::shared_ptr<FirestoreBackend> backend, RequestContext context, WriteRequest request)
{
    QCoro::Task<WriteOutcome> task = backend->write(std::move(context), std::move(request));
    co_await task;
}

QCoro::Task<DocumentReference> addDoc(
    std::shared_ptr<FirestoreBackend> backend, bool privileged, RequestContext context, WriteRequest request)
{
    QCoro::Task<WriteOutcome> task = backend->write(std::move(context), request);
    co_await task;
    co_return FirestoreAccess::document(backend, privileged, request.path);
}

QCoro::Task<QuerySnapshot> getQuery(
    std::shared_ptr<FirestoreBackend> backend, bool privileged, QuerySpec spec, RequestContext context)
{
    QCoro::Task<QList<RawDocument>> task = backend->runQuery(std::move(context), std::move(spec));
    const QList<RawDocument> docs = co_await task;
    co_return FirestoreAccess::querySnapshot(backend, privileged, docs);
}

QCoro::Task<qint64> countQuery(
    std::shared_ptr<FirestoreBackend> backend, QuerySpec spec, RequestContext context)
{
    QCoro::Task<qint64> task = backend->countQuery(std::move(context), std::move(spec));
    co_return co_await task;
}

template <typename T> QCoro::Task<T> failed(FirebaseException error)
{
    throw error;
    co_return T();
}

template <> QCoro::Task<void> failed<void>(FirebaseException error)
{
    throw error;
    co_return;
}

} // namespace

// ---- FirestoreBackend ----

QCoro::Task<QList<WriteOutcome>> FirestoreBackend::commitBatch(RequestContext, QList<WriteRequest>)
{
    throw FirebaseException(
        QStringLiteral("unimplemented"), QStringLiteral("this store does not commit batches of writes"));
    co_return {};
}

void FirestoreBackend::addTransactionTrigger(QString, TransactionTrigger)
{
    throw FirebaseException(
        QStringLiteral("unimplemented"), QStringLiteral("this store does not run transaction triggers"));
}

// ---- FieldValue ----

QVariant FieldValue::serverTimestamp()
{
    return QVariant::fromValue(FieldValue(Kind::ServerTimestamp, {}));
}
QVariant FieldValue::increment(qint64 by)
{
    return QVariant::fromValue(FieldValue(Kind::Increment, QVariant(by)));
}
QVariant FieldValue::increment(double by)
{
    return QVariant::fromValue(FieldValue(Kind::Increment, QVariant(by)));
}
QVariant FieldValue::deleteField()
{
    return QVariant::fromValue(FieldValue(Kind::Delete, {}));
}
QVariant FieldValue::arrayUnion(const QVariantList &elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayUnion, QVariant(elements)));
}
QVariant FieldValue::arrayRemove(const QVariantList &elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayRemove, QVariant(elements)));
}
QVariant FieldValue::maximum(const QVariant &value)
{
    return QVariant::fromValue(FieldValue(Kind::Maximum, value));
}

// ---- FirestoreAccess ----

FirebaseFirestore FirestoreAccess::store(std::shared_ptr<FirestoreBackend> backend, bool privileged)
{
    FirebaseFirestore store;
    store.backend_ = std::move(backend);
    store.privileged_ = privileged;
    return store;
}

DocumentReference FirestoreAccess::document(
    const std::shared_ptr<FirestoreBackend> &backend, bool privileged, QString path)
{
    DocumentReference ref;
    ref.backend_ = backend;
    ref.privileged_ = privileged;
    ref.path_ = std::move(path);
    return ref;
}

CollectionReference FirestoreAccess::collection(
    const std::shared_ptr<FirestoreBackend> &backend, bool privileged, QString path)
{
    CollectionReference ref;
    ref.backend_ = backend;
    ref.privileged_ = privileged;
    ref.collection_ = std::move(path);
    return ref;
}

DocumentSnapshot FirestoreAccess::snapshot(
    const std::shared_ptr<FirestoreBackend> &backend, bool privileged, const RawDocument &raw)
{
    DocumentSnapshot snapshot;
    snapshot.backend_ = backend;
    snapshot.privileged_ = privileged;
    snapshot.path_ = raw.path;
    snapshot.id_ = raw.path.mid(raw.path.lastIndexOf(QLatin1Char('/')) + 1);
    snapshot.exists_ = raw.exists;
    snapshot.data_ = raw.data;
    return snapshot;
}

QuerySnapshot FirestoreAccess::querySnapshot(
    const std::shared_ptr<FirestoreBackend> &backend, bool privileged, const QList<RawDocument> &docs)
{
    QuerySnapshot snapshot;
    snapshot.docs_.reserve(docs.size());
    for (const RawDocument &raw : docs)
        snapshot.docs_.append(FirestoreAccess::snapshot(backend, privileged, raw));
    return snapshot;
}

ListenerRegistration FirestoreAccess::registration(std::shared_ptr<FirestoreBackend> backend, quint64 id)
{
    ListenerRegistration registration;
    registration.backend_ = std::move(backend);
    registration.id_ = id;
    return registration;
}

const std::shared_ptr<FirestoreBackend> &FirestoreAccess::backendOf(const DocumentReference &ref)
{
    return ref.backend_;
}

QuerySpec FirestoreAccess::spec(const Query &query)
{
    QuerySpec spec;
    spec.collection = query.collection_;
    spec.filters = query.filters_;
    spec.order = query.order_;
    spec.limit = query.limit_;
    if (query.startAfter_)
        spec.startAfter = rawOf(*query.startAfter_);
    return spec;
}

// ---- DocumentSnapshot ----

DocumentReference DocumentSnapshot::reference() const
{
    return FirestoreAccess::document(backend_, privileged_, path_);
}

// ---- ListenerRegistration ----

ListenerRegistration::ListenerRegistration(ListenerRegistration &&other) noexcept
    : backend_(std::move(other.backend_))
    , id_(std::exchange(other.id_, 0))
{ }

ListenerRegistration &ListenerRegistration::operator=(ListenerRegistration &&other) noexcept
{
    if (this != &other) {
        remove();
        backend_ = std::move(other.backend_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ListenerRegistration::~ListenerRegistration()
{
    remove();
}

void ListenerRegistration::remove()
{
    if (backend_ && id_)
        backend_->removeListener(id_);
    backend_.reset();
    id_ = 0;
}

bool ListenerRegistration::isActive() const
{
    return backend_ && id_ && backend_->isListenerActive(id_);
}

// ---- Query ----

Query Query::whereEqualTo(const QString &field, const QVariant &value) const
{
    Query q = *this;
    q.filters_.append({ field, value });
    return q;
}

Query Query::orderBy(const QString &field, bool descending) const
{
    Query q = *this;
    q.order_ = Order { field, descending };
    return q;
}

Query Query::limit(qint64 count) const
{
    Query q = *this;
    q.limit_ = count;
    return q;
}

Query Query::startAfterDocument(const DocumentSnapshot &snapshot) const
{
    Query q = *this;
    q.startAfter_ = snapshot;
    return q;
}

bool Query::operator==(const Query &other) const
{
    return backend_ == other.backend_ && privileged_ == other.privileged_ && collection_ == other.collection_
        && filters_ == other.filters_ && order_ == other.order_ && limit_ == other.limit_
        && startAfter_ == other.startAfter_;
}

QCoro::Task<QuerySnapshot> Query::get() const
{
    if (!backend_)
        return failed<QuerySnapshot>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the query has no store")));
    return getQuery(backend_, privileged_, FirestoreAccess::spec(*this), contextFor(privileged_));
}

QCoro::Task<qint64> Query::count() const
{
    if (!backend_)
        return failed<qint64>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the query has no store")));
    return countQuery(backend_, FirestoreAccess::spec(*this), contextFor(privileged_));
}

ListenerRegistration Query::addSnapshotListener(QObject *context,
    std::function<void(const QuerySnapshot &)> onNext,
    std::function<void(const FirebaseException &)> onError) const
{
    requireBackend(backend_);
    std::weak_ptr<FirestoreBackend> weak = backend_;
    const bool privileged = privileged_;
    const quint64 id = backend_->listenQuery(
        contextFor(privileged_), FirestoreAccess::spec(*this), context,
        [weak, privileged, onNext = std::move(onNext)](const QList<RawDocument> &docs) {
            if (auto backend = weak.lock())
                onNext(FirestoreAccess::querySnapshot(backend, privileged, docs));
        },
        std::move(onError));
    return FirestoreAccess::registration(backend_, id);
}

// ---- CollectionReference ----

QString CollectionReference::id() const
{
    return collection_.mid(collection_.lastIndexOf(QLatin1Char('/')) + 1);
}

DocumentReference CollectionReference::doc(const QString &id) const
{
    return FirestoreAccess::document(backend_, privileged_, joinPath(collection_, id));
}

DocumentReference CollectionReference::doc() const
{
    return doc(autoId());
}

QCoro::Task<DocumentReference> CollectionReference::add(DocumentData data) const
{
    if (!backend_)
        return failed<DocumentReference>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the collection has no store")));
    return addDoc(backend_, privileged_, contextFor(privileged_),
        WriteRequest { WriteKind::Create, joinPath(collection_, autoId()), std::move(data) });
}

std::optional<DocumentReference> CollectionReference::parent() const
{
    const qsizetype slash = collection_.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return FirestoreAccess::document(backend_, privileged_, collection_.left(slash));
}

// ---- DocumentReference ----

QString DocumentReference::id() const
{
    return path_.mid(path_.lastIndexOf(QLatin1Char('/')) + 1);
}

CollectionReference DocumentReference::parent() const
{
    return FirestoreAccess::collection(
        backend_, privileged_, path_.left(std::max<qsizetype>(0, path_.lastIndexOf(QLatin1Char('/')))));
}

CollectionReference DocumentReference::collection(const QString &name) const
{
    return FirestoreAccess::collection(backend_, privileged_, joinPath(path_, name));
}

QCoro::Task<DocumentSnapshot> DocumentReference::get() const
{
    if (!backend_)
        return failed<DocumentSnapshot>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the reference has no store")));
    return getDoc(backend_, privileged_, path_, contextFor(privileged_));
}

QCoro::Task<void> DocumentReference::set(DocumentData data, SetOptions options) const
{
    if (!backend_)
        return failed<void>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the reference has no store")));
    return writeDoc(backend_, contextFor(privileged_),
        WriteRequest { options.merge ? WriteKind::Merge : WriteKind::Set, path_, std::move(data) });
}

QCoro::Task<void> DocumentReference::update(DocumentData data) const
{
    if (!backend_)
        return failed<void>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the reference has no store")));
    return writeDoc(
        backend_, contextFor(privileged_), WriteRequest { WriteKind::Update, path_, std::move(data) });
}

QCoro::Task<void> DocumentReference::create(DocumentData data) const
{
    if (!backend_)
        return failed<void>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the reference has no store")));
    return writeDoc(
        backend_, contextFor(privileged_), WriteRequest { WriteKind::Create, path_, std::move(data) });
}

QCoro::Task<void> DocumentReference::remove() const
{
    if (!backend_)
        return failed<void>(FirebaseException(
            QStringLiteral("failed-precondition"), QStringLiteral("the reference has no store")));
    return writeDoc(backend_, contextFor(privileged_), WriteRequest { WriteKind::Delete, path_, {} });
}

ListenerRegistration DocumentReference::addSnapshotListener(QObject *context,
    std::function<void(const DocumentSnapshot &)> onNext,
    std::function<void(const FirebaseException &)> onError) const
{
    requireBackend(backend_);
    std::weak_ptr<FirestoreBackend> weak = backend_;
    const bool privileged = privileged_;
    const quint64 id = backend_->listenDocument(
        contextFor(privileged_), path_, context,
        [weak, privileged, onNext = std::move(onNext)](const RawDocument &raw) {
            if (auto backend = weak.lock())
                onNext(FirestoreAccess::snapshot(backend, privileged, raw));
        },
        std::move(onError));
    return FirestoreAccess::registration(backend_, id);
}

// ---- FirebaseFirestore ----

FirebaseFirestore FirebaseFirestore::instance()
{
    FirebaseApp *app = FirebaseApp::instance();
    if (!app)
        throw FirebaseException(
            QStringLiteral("unavailable"), QStringLiteral("the default Firebase app is not set up"));
    if (app->remote()) {
        if (!remoteOpener())
            throw FirebaseException(QStringLiteral("unavailable"),
                QStringLiteral("the remote document store is not installed in this program"));
        return FirestoreAccess::store(remoteOpener()(app->remote()), false);
    }
    if (!app->isEmbedded())
        throw FirebaseException(
            QStringLiteral("unavailable"), QStringLiteral("no document store for this database address"));
    const QString file = QUrl(app->options().databaseURL).path();
    const QString path
        = QDir(app->dataFolder())
              .absoluteFilePath(file.isEmpty() ? QString::fromLatin1(kEmbeddedFileName) : file);
    // The default store stays open for the rest of the process, so its worker and connection are
    // not made again for every handle.
    static std::shared_ptr<FirestoreBackend> defaultStore;
    static QString defaultPath;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!defaultStore || defaultPath != absolute) {
        defaultStore = openEmbeddedFile(absolute);
        defaultPath = absolute;
    }
    return FirestoreAccess::store(defaultStore, false);
}

FirebaseFirestore FirebaseFirestore::openEmbedded(const QString &folder)
{
    return FirestoreAccess::store(
        openEmbeddedFile(QDir(folder).absoluteFilePath(QString::fromLatin1(kEmbeddedFileName))), false);
}

FirebaseFirestore FirebaseFirestore::over(std::shared_ptr<FirestoreBackend> backend)
{
    return FirestoreAccess::store(std::move(backend), false);
}

void FirebaseFirestore::setEmbeddedOpener(EmbeddedOpener opener)
{
    embeddedOpener() = std::move(opener);
}

void FirebaseFirestore::setRemoteOpener(RemoteOpener opener)
{
    remoteOpener() = std::move(opener);
}

CollectionReference FirebaseFirestore::collection(const QString &path) const
{
    requireBackend(backend_);
    codec::checkPath(path, codec::PathKind::Collection, privileged_);
    return FirestoreAccess::collection(backend_, privileged_, path);
}

DocumentReference FirebaseFirestore::doc(const QString &path) const
{
    requireBackend(backend_);
    codec::checkPath(path, codec::PathKind::Document, privileged_);
    return FirestoreAccess::document(backend_, privileged_, path);
}

FirebaseFirestore FirebaseFirestore::admin() const
{
    return FirestoreAccess::store(backend_, true);
}

} // namespace norvind::firebase
