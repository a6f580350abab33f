// The dictionary database client: table reads with the request conventions the application uses,
// and remote procedures with named arguments. Rows come back as maps of variant values.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace norvind::supabase {

using Row = QVariantMap;
using Rows = QList<Row>;

// A table read: chosen columns, optional filters, order and row range (inclusive, as offsets).
struct TableQuery {
    QString table;
    QStringList columns; // empty: every column
    struct PrefixFilter {
        QString column;
        QString prefix; // matched literally, ignoring case
    };
    std::optional<PrefixFilter> ilikePrefix;
    struct InFilter {
        QString column;
        QVariantList values;
    };
    std::optional<InFilter> in;
    struct Order {
        QString column;
        bool ascending = true;
        bool nullsLast = true;
    };
    std::optional<Order> order;
    std::optional<std::pair<int, int>> range; // from, to (inclusive)
};

// One call of a batch of remote procedures.
struct RpcCall {
    QString function;
    QVariantMap arguments;
    // Whether the call is made, decided from the rows of the calls before it in the batch (a call
    // not made counts as no rows); none: always. It runs where the calls run (in the embedded
    // client, on its worker thread), so it must only read its argument.
    std::function<bool(const QList<Rows> &earlier)> when;
};

// What one call of a batch gave: its rows, or the error it failed with.
struct RpcResult {
    bool made = false; // false: skipped by its condition, or after a failed call
    Rows rows;
    std::exception_ptr error;
    // The rows, or the call's error raised again.
    const Rows &value() const;
};

// Whether call `index` of a batch is made, from the results of the calls before it.
bool isMade(const QList<RpcCall> &calls, const QList<RpcResult> &results, qsizetype index);

class SupabaseClient {
public:
    virtual ~SupabaseClient() = default;
    virtual QCoro::Task<Rows> select(TableQuery query) = 0;
    virtual QCoro::Task<Rows> rpc(QString function, QVariantMap arguments) = 0;
    // Makes the calls in order, each as rpc() would, and answers one result per call. A failed
    // call ends the batch: the calls after it are not made, as when awaiting them one at a time.
    // This makes them one after the other through rpc(); a client that can do better (one trip
    // for the whole batch) overrides it.
    virtual QCoro::Task<QList<RpcResult>> rpcBatch(QList<RpcCall> calls);
};

// The text a query may carry: lone surrogates (which no encoding can hold, so each conversion
// would replace them differently) and control characters removed. Both implementations of the
// query functions clean their text with it once, before any bound or match is built.
QString cleanedQueryText(const QString &text);

// Makes the client for a project address. A "file:" address selects the embedded database; a
// relative file path is resolved against baseFolder. Throws std::runtime_error for an address no
// implementation serves, or a database that cannot be opened.
std::unique_ptr<SupabaseClient> createClient(
    const QString &url, const QString &anonKey, const QString &baseFolder);

} // namespace norvind::supabase
