// The store's sessions: request checks against the access rule, reads, and the write transaction
// with its sentinels and merges, tree deletions, transaction triggers and recorded trigger work.
#include "docstore/document_store_impl.h"

#include "firebase/document_codec.h"
#include "firebase/text_rules.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace norvind::docstore {

namespace {

// A transaction that keeps losing races with other writers gives up after this many tries.
constexpr int kWriteAttempts = 20;
// Transaction triggers whose writes start further transaction triggers stop at this depth.
constexpr int kMaxDerivedDepth = 8;
// Equality filters one query may have: the program's own queries have one; each further filter is
// one more look-up per candidate document.
constexpr qsizetype kMaxQueryFilters = 20;

// Every check in this file reports failure through this throw; it never returns, so nothing after
// a fail() call in the same branch runs.
[[noreturn]] void fail(const QString &code, const QString &message)
{
    throw FirebaseException(code, message);
}

// Computes the value a sentinel leaves in a field from the field's current value (an invalid
// QVariant when the field is absent) and the write's time. Delete yields an invalid QVariant, but
// mergeInto removes the key before calling here.
QVariant resolveSentinel(const FieldValue &sentinel, const QVariant &current, const QDateTime &now)
{
    switch (sentinel.kind()) {
    case FieldValue::Kind::ServerTimestamp:
        return now;
    case FieldValue::Kind::Increment: {
        const QVariant &by = sentinel.operand();
        const bool currentIsInt = current.typeId() == QMetaType::LongLong;
        const bool currentIsNumber = currentIsInt || current.typeId() == QMetaType::Double;
        // Incrementing a missing or non-numeric field stores the operand itself: "abc" incremented
        // by 5 becomes 5.
        if (!currentIsNumber)
            return by;
        if (currentIsInt && by.typeId() == QMetaType::LongLong) {
            qint64 sum = 0;
            // The integer sum saturates instead of wrapping: the qint64 maximum plus 1 stays at
            // the maximum, and the minimum plus -1 stays at the minimum.
            if (__builtin_add_overflow(current.toLongLong(), by.toLongLong(), &sum))
                sum = by.toLongLong() > 0 ? std::numeric_limits<qint64>::max()
                                          : std::numeric_limits<qint64>::min();
            return QVariant(sum);
        }
        // Any double on either side gives a double sum: 2 incremented by 0.5 becomes 2.5.
        return current.toDouble() + by.toDouble();
    }
    case FieldValue::Kind::ArrayUnion: {
        // A field that is not a list counts as empty. Each operand element is checked against the
        // list as it grows, so [1,2] united with [2,3,3] becomes [1,2,3], and duplicates already
        // stored are kept.
        QVariantList list = current.typeId() == QMetaType::QVariantList ? current.toList() : QVariantList();
        for (const QVariant &v : sentinel.operand().toList()) {
            const QVariant n = codec::normalise(v);
            if (!list.contains(n))
                list.append(n);
        }
        return list;
    }
    case FieldValue::Kind::ArrayRemove: {
        QVariantList list = current.typeId() == QMetaType::QVariantList ? current.toList() : QVariantList();
        // removeAll drops every copy: [1,2,1] with [1] removed becomes [2].
        for (const QVariant &v : sentinel.operand().toList())
            list.removeAll(codec::normalise(v));
        return list;
    }
    case FieldValue::Kind::Maximum: {
        const QVariant value = codec::normalise(sentinel.operand());
        // A timestamp only competes with a stored timestamp; any other current value is replaced
        // by it.
        if (value.typeId() == QMetaType::QDateTime)
            return current.typeId() == QMetaType::QDateTime && current.toDateTime() > value.toDateTime()
                ? current
                : value;
        // Two integers compare as integers, so values above 2^53 are not rounded as doubles would
        // be.
        if (current.typeId() == QMetaType::LongLong && value.typeId() == QMetaType::LongLong)
            return current.toLongLong() > value.toLongLong() ? current : value;
        const bool currentIsNumber
            = current.typeId() == QMetaType::LongLong || current.typeId() == QMetaType::Double;
        // Ties and non-numeric current values give the operand.
        return currentIsNumber && current.toDouble() > value.toDouble() ? current : value;
    }
    case FieldValue::Kind::Delete:
        break;
    }
    return {};
}

// Applies data onto base key by key, resolving sentinels against base's current value. With deep
// set, maps on both sides merge recursively; otherwise the new value replaces the key whole. For
// base {a:{x:1,y:2}} and data {a:{y:3}}, deep gives {a:{x:1,y:3}}, and shallow gives {a:{y:3}}.
void mergeInto(QVariantMap &base, const QVariantMap &data, const QDateTime &now, bool deep)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (codec::isFieldValue(it.value())) {
            const FieldValue sentinel = it.value().value<FieldValue>();
            if (sentinel.kind() == FieldValue::Kind::Delete)
                base.remove(it.key());
            else
                base.insert(it.key(), resolveSentinel(sentinel, base.value(it.key()), now));
            continue;
        }
        // A map written over a non-map, or a non-map over a map, replaces the old value.
        if (deep && it.value().typeId() == QMetaType::QVariantMap
            && base.value(it.key()).typeId() == QMetaType::QVariantMap) {
            // The nested map is a copy: it is merged, then written back under the same key.
            QVariantMap inner = base.value(it.key()).toMap();
            mergeInto(inner, it.value().toMap(), now, true);
            base.insert(it.key(), inner);
            continue;
        }
        base.insert(it.key(), codec::normalise(it.value()));
    }
}

// Validates one request before any transaction opens, so a malformed request fails without
// touching the engine. The Delete sentinel is accepted only for Merge and Update, since Set and
// Create build the document from an empty map.
void checkWrite(const RequestContext &context, const WriteRequest &request)
{
    codec::checkPath(request.path, codec::PathKind::Document, context.privileged);
    const bool allowDelete = request.kind == WriteKind::Merge || request.kind == WriteKind::Update;
    if (request.kind != WriteKind::Delete && request.kind != WriteKind::DeleteTree) {
        codec::checkStoredPath(request.path);
        codec::checkWriteData(request.data, allowDelete);
        // What a client writes is a person's text; the backend's own writes copy such texts.
        if (!context.privileged)
            for (auto it = request.data.cbegin(); it != request.data.cend(); ++it)
                if (!holdsOnlyPlainText(it.value()))
                    fail(QStringLiteral("invalid-argument"),
                        QStringLiteral("%1: a text holds a control or text-direction character")
                            .arg(it.key()));
    }
}

} // namespace

// Matches a path segment by segment; the counts must be equal. A segment in braces matches
// anything and records it under the name inside the braces: users/{uid}/posts/{pid} against
// users/u1/posts/p9 gives uid=u1 and pid=p9. Captures made before a later mismatch stay in params
// even when false is returned.
bool matchPattern(const QStringList &pattern, const QStringList &segments, QHash<QString, QString> *params)
{
    if (pattern.size() != segments.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern.at(i);
        if (p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}')))
            params->insert(p.mid(1, p.size() - 2), segments.at(i));
        else if (p != segments.at(i))
            return false;
    }
    return true;
}

// The captures are discarded, and an empty pattern list matches nothing.
bool matchesAny(const QList<QStringList> &patterns, const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QStringList &pattern : patterns) {
        QHash<QString, QString> params;
        if (matchPattern(pattern, segments, &params))
            return true;
    }
    return false;
}

// Privileged contexts and sessions without a rule skip the check. Otherwise the caller, an
// existence look-up through the engine and, if unset, the current time are filled in. The request
// is taken by value, so these additions stay local.
void DocumentStore::Session::check(const RequestContext &context, AccessRequest request)
{
    if (context.privileged || !rule)
        return;
    request.caller = context.caller;
    request.exists = [this](const QString &path) { return engine->exists(path); };
    if (!request.time.isValid())
        request.time = QDateTime::currentDateTimeUtc();
    if (!rule(request))
        fail(QStringLiteral("permission-denied"), QStringLiteral("Missing or insufficient permissions."));
}

RawDocument DocumentStore::Session::read(const QString &path)
{
    RawDocument raw;
    raw.path = path;
    // A missing document is not an error: raw keeps the path with exists false and no data.
    if (auto stored = engine->load(path, false)) {
        raw.exists = true;
        raw.data = std::move(stored->data);
    }
    return raw;
}

bool DocumentStore::Session::isLostSession(const FirebaseException &error) const
{
    // An unavailable error counts as a lost session only when the engine also reports its session
    // lost.
    return error.code() == QLatin1String("unavailable") && engine->sessionLost();
}

void DocumentStore::Session::checkAwaited(const RequestContext &context)
{
    // A context without an abandoned flag can never be cancelled here.
    if (context.abandoned && context.abandoned->load())
        fail(QStringLiteral("cancelled"), QStringLiteral("The request was abandoned."));
}

RawDocument DocumentStore::Session::get(const RequestContext &context, const QString &path)
{
    checkAwaited(context);
    codec::checkPath(path, codec::PathKind::Document, context.privileged);
    // The read happens before the access check so the rule can judge the stored data as the
    // resource.
    RawDocument raw = read(path);
    AccessRequest request;
    request.kind = AccessRequest::Kind::Get;
    request.path = path;
    request.resource = raw.data;
    check(context, request);
    return raw;
}

void DocumentStore::Session::checkQuery(const RequestContext &context, const QuerySpec &q)
{
    checkAwaited(context);
    codec::checkPath(q.collection, codec::PathKind::Collection, context.privileged);
    // Each filter costs a look-up per candidate document, so the count is capped before the rule
    // runs.
    if (q.filters.size() > kMaxQueryFilters)
        fail(QStringLiteral("invalid-argument"),
            QStringLiteral("a query has at most %1 equality filters").arg(kMaxQueryFilters));
    for (const Query::Filter &filter : q.filters) {
        codec::checkFieldName(filter.field);
        if (codec::isFieldValue(filter.value))
            fail(QStringLiteral("invalid-argument"), QStringLiteral("a filter value cannot be a sentinel"));
        // The filter value must pass the same checks as written data; it is wrapped in a one-field
        // map with no Delete allowed.
        codec::checkWriteData({ { filter.field, filter.value } }, false);
    }
    if (q.order) {
        codec::checkFieldName(q.order->field);
        // A cursor must hold the ordered field, or there is no value to start after.
        if (q.startAfter && !q.startAfter->data.contains(q.order->field))
            fail(QStringLiteral("invalid-argument"),
                QStringLiteral("the cursor document has no field \"%1\"").arg(q.order->field));
    }
    // An absent limit is allowed; 0 or a negative limit is rejected.
    if (q.limit && *q.limit <= 0)
        fail(QStringLiteral("invalid-argument"), QStringLiteral("a query limit must be positive"));
    AccessRequest request;
    request.kind = AccessRequest::Kind::List;
    request.path = q.collection;
    request.filters = q.filters;
    request.limit = q.limit;
    check(context, request);
}

CommitResult DocumentStore::Session::write(const RequestContext &context, const QList<WriteRequest> &requests)
{
    // Every request is validated before the first attempt, so one bad request rejects the whole
    // batch.
    for (const WriteRequest &request : requests)
        checkWrite(context, request);
    bool sessionReplaced = false;
    for (int attempt = 1;; ++attempt) {
        // Result and changes are rebuilt on each attempt, so nothing from a rolled-back attempt
        // leaks into the next.
        CommitResult result;
        ChangeSet changes;
        if (requests.isEmpty())
            return result;
        // Set just before commit(), so the handler below can tell a failed commit from a failure
        // while building the transaction.
        bool committing = false;
        try {
            engine->begin();
            for (const WriteRequest &request : requests)
                result.outcomes.append(writeInTransaction(context, request, 0, &result, &changes));
            committing = true;
            engine->commit();
        } catch (const RetryTransaction &) {
            engine->rollback();
            // Attempts 1 to 19 retry after a conflict; the 20th conflict fails as aborted. A retry
            // after a lost session also uses up an attempt.
            if (attempt == kWriteAttempts)
                fail(QStringLiteral("aborted"), QStringLiteral("the write kept conflicting with others"));
            continue;
        } catch (const FirebaseException &error) {
            engine->rollback();
            // Lost before the commit was sent, the transaction committed nothing: it runs once
            // more on a fresh session. A commit cut off may have been stored, and is not redone.
            if (!committing && !sessionReplaced && isLostSession(error)) {
                // The session is replaced at most once per call; a second loss is rethrown.
                sessionReplaced = true;
                continue;
            }
            throw;
        } catch (...) {
            engine->rollback();
            throw;
        }
        // Changes reach the result only after a successful commit.
        result.changes = std::move(changes);
        return result;
    }
}

WriteOutcome DocumentStore::Session::deleteTree(const RequestContext &context, const WriteRequest &request,
    int depth, CommitResult *result, ChangeSet *changes)
{
    // The root document is deleted first, and its outcome is what the call returns.
    WriteOutcome outcome
        = writeInTransaction(context, { WriteKind::Delete, request.path, {} }, depth, result, changes);
    QSet<QString> found;
    QStringList paths;
    // The listing repeats until a round adds no path it has not seen; found keeps each path once,
    // and paths keeps the order in which they were first seen.
    for (;;) {
        const QList<std::pair<QString, StoredDocument>> listed = engine->loadDescendants(request.path);
        const qsizetype before = paths.size();
        for (const auto &[path, stored] : listed)
            if (!found.contains(path)) {
                found.insert(path);
                paths.append(path);
            }
        if (paths.size() == before)
            break;
    }
    const auto depthOf = [](const QString &path) { return path.count(QLatin1Char('/')); };
    // Deeper paths, by slash count, are deleted first, so users/u1/posts/p1 goes before users/u1.
    // The sort is stable, so paths of equal depth keep their listing order.
    std::stable_sort(paths.begin(), paths.end(),
        [&depthOf](const QString &a, const QString &b) { return depthOf(a) > depthOf(b); });
    for (const QString &path : std::as_const(paths))
        writeInTransaction(context, { WriteKind::Delete, path, {} }, depth, result, changes);
    return outcome;
}

// Runs the access check on a Create or Update that is about to fail, using the data the write
// would build from an empty document. A caller the rule refuses therefore sees permission-denied
// whether or not the document exists.
void DocumentStore::Session::checkAsIfAbsent(const RequestContext &context, const WriteRequest &request,
    AccessRequest::Kind kind, const QDateTime &now)
{
    QVariantMap after;
    mergeInto(after, request.data, now, false);
    AccessRequest access;
    access.kind = kind;
    access.path = request.path;
    access.data = after;
    access.time = now;
    check(context, access);
}

// Applies one write inside the open transaction. It builds the after-state, enforces the size
// limit, checks access, then stores or erases the document and records the change. It then records
// asynchronous trigger work and runs transaction triggers, whose derived writes recurse with depth
// + 1.
WriteOutcome DocumentStore::Session::writeInTransaction(const RequestContext &context,
    const WriteRequest &request, int depth, CommitResult *result, ChangeSet *changes)
{
    if (request.kind == WriteKind::DeleteTree)
        return deleteTree(context, request, depth, result, changes);
    const auto stored = engine->load(request.path, true);
    // One timestamp serves every sentinel in this write and the access check.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    WriteOutcome outcome;
    if (stored)
        outcome.before = stored->data;
    switch (request.kind) {
    case WriteKind::Create:
        if (stored) {
            checkAsIfAbsent(context, request, AccessRequest::Kind::Create, now);
            fail(QStringLiteral("already-exists"),
                QStringLiteral("Document already exists: %1").arg(request.path));
        }
        // Create of an absent document proceeds exactly as Set.
        [[fallthrough]];
    case WriteKind::Set: {
        // Set builds from an empty map with a shallow merge, so stored fields missing from data
        // are dropped.
        QVariantMap after;
        mergeInto(after, request.data, now, false);
        outcome.after = after;
        break;
    }
    case WriteKind::Merge: {
        // Merge creates a missing document and merges nested maps deeply.
        QVariantMap after = stored ? stored->data : QVariantMap();
        mergeInto(after, request.data, now, true);
        outcome.after = after;
        break;
    }
    case WriteKind::Update: {
        if (!stored) {
            checkAsIfAbsent(context, request, AccessRequest::Kind::Update, now);
            fail(QStringLiteral("not-found"), QStringLiteral("No document to update: %1").arg(request.path));
        }
        // Update keeps the fields it does not name, but a nested map it names is replaced whole.
        QVariantMap after = stored->data;
        mergeInto(after, request.data, now, false);
        outcome.after = after;
        break;
    }
    case WriteKind::Delete:
    case WriteKind::DeleteTree:
        break;
    }

    QByteArray encoded;
    if (outcome.after) {
        // The encoded form is reused by put, so the document is encoded once.
        encoded = codec::encode(*outcome.after);
        if (encoded.size() > codec::kMaxDocumentBytes)
            fail(QStringLiteral("invalid-argument"),
                QStringLiteral("the document is larger than %1 bytes").arg(codec::kMaxDocumentBytes));
    }

    AccessRequest access;
    // The kind follows from the outcome: no after-state is a Delete, even for an absent document.
    // Set over an existing document counts as Update.
    access.kind = !outcome.after ? AccessRequest::Kind::Delete
        : stored                 ? AccessRequest::Kind::Update
                                 : AccessRequest::Kind::Create;
    access.path = request.path;
    access.resource = outcome.before.value_or(DocumentData());
    access.data = outcome.after.value_or(DocumentData());
    access.time = now;
    check(context, access);

    // Deleting an absent document is checked but stores nothing, records no change and starts no
    // trigger.
    if (!stored && !outcome.after)
        return outcome;
    if (outcome.after)
        engine->put(request.path, stored, *outcome.after, encoded, now);
    else
        engine->erase(request.path, *stored);
    // The change is recorded even when the data is unchanged.
    changes->paths.insert(request.path);
    changes->parents.insert(parentPath(request.path));
    // A write that leaves the data equal, such as a Set with identical fields, is stored but
    // starts no trigger.
    if (outcome.before == outcome.after)
        return outcome;
    // Recorded before the derived writes: those lock documents other writers share (counters),
    // and are better held for as short a time as can be.
    if (matchesAny(triggerPatterns, request.path)) {
        // The trigger work is recorded through the same transaction, so it is kept or rolled back
        // with the write.
        const qint64 id = engine->addPendingTrigger({ 0, request.path, outcome.before, outcome.after });
        result->fired.append({ request.path, outcome, id });
    }

    const QStringList segments = request.path.split(QLatin1Char('/'));
    for (const auto &[pattern, trigger] : std::as_const(transactionTriggers)) {
        WriteEvent event;
        if (!matchPattern(pattern, segments, &event.params))
            continue;
        event.path = request.path;
        event.before = outcome.before;
        event.after = outcome.after;
        const QList<WriteRequest> derived = trigger(event);
        // The limit fails only when a trigger actually returns writes. Writes can nest 8 levels
        // deep; a trigger that fires at depth 8 and returns writes fails the whole transaction.
        if (!derived.isEmpty() && depth >= kMaxDerivedDepth)
            fail(QStringLiteral("internal"),
                QStringLiteral("transaction triggers nest deeper than %1").arg(kMaxDerivedDepth));
        // Derived writes run privileged: the access rule is skipped and the plain-text check does
        // not apply.
        RequestContext backend;
        backend.privileged = true;
        for (const WriteRequest &write : derived) {
            checkWrite(backend, write);
            // A derived change of a document that is gone stays undone.
            if (write.kind == WriteKind::Update && !engine->exists(write.path))
                continue;
            // Outcomes of derived writes are not added to result->outcomes, but their changes and
            // fired triggers are.
            writeInTransaction(backend, write, depth + 1, result, changes);
        }
    }
    return outcome;
}

} // namespace norvind::docstore
