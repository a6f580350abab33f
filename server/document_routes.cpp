// Document reads, queries, counts and writes.
#include "caller_slots.h"
#include "routes.h"

#include <firebase/remote/wire_codec.h>

#include <QJsonArray>

namespace norvind::server {

namespace {

// Refuses with invalid-argument when the body has no query or it is not an object, before
// decodeQuery sees it.
QJsonObject queryField(const QJsonObject &body)
{
    const QJsonValue value = body.value(QStringLiteral("query"));
    if (!value.isObject())
        fail("invalid-argument", QStringLiteral("\"query\" must be an object"));
    return value.toObject();
}

} // namespace

QCoro::Task<HttpReply> documentsRoute(Services &s, Call call)
{
    // The request's gone flag rides along in the context, so the store calls below can tell that
    // the client has left.
    const firebase::RequestContext context { callerOf(s, call), false, call.request.gone };
    const QJsonObject body = parseBody(call);
    // The single path segment after /v1/documents/ picks the action; get, query, count and write
    // are the only ones answered.
    const QString action = call.args.value(0);
    firebase::FirestoreBackend &store = *s.store;
    if (action == QLatin1String("get")) {
        auto t = store.getDocument(context, textField(body, "path"));
        const firebase::RawDocument doc = co_await t;
        co_return json({ { QStringLiteral("document"), firebase::wire::encodeDocument(doc) } });
    }
    if (action == QLatin1String("query") || action == QLatin1String("count")) {
        const firebase::QuerySpec query = firebase::wire::decodeQuery(queryField(body));
        // A caller's queries take turns (counted per verified caller, else per client address).
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        const QString caller = context.caller ? context.caller->uid : call.request.client;
        QCoro::Task<CallerSlots::Slot> turn = s.querySlots->take(caller);
        // The slot lives until the coroutine returns, so the turn is held across the store call
        // and passed on only once the answer is made. A refusal from take() throws here, before
        // the store is reached.
        const CallerSlots::Slot slot = co_await turn;
        if (action == QLatin1String("count")) {
            auto t = store.countQuery(context, query);
            const qint64 count = co_await t;
            co_return json({ { QStringLiteral("count"), count } });
        }
        auto t = store.runQuery(context, query);
        const QList<firebase::RawDocument> docs = co_await t;
        QJsonArray out;
        for (const firebase::RawDocument &doc : docs)
            out.append(firebase::wire::encodeDocument(doc));
        co_return json({ { QStringLiteral("documents"), out } });
    }
    if (action == QLatin1String("write")) {
        auto t = store.write(context, firebase::wire::decodeWrite(body));
        co_await t;
        // A write answers with an empty object once the awaited store call has returned.
        co_return json({});
    }
    // Any other action ends in noSuchRequest().
    noSuchRequest();
}

} // namespace norvind::server
