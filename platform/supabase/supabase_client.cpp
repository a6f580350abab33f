// Chooses the dictionary database client for a project address.
#include <supabase/supabase_client.h>

#include <supabase/embedded_client.h>

#include <QDir>
#include <QUrl>

#include <stdexcept>

namespace norvind::supabase {

const Rows &RpcResult::value() const
{
    if (error)
        std::rethrow_exception(error);
    return rows;
}

bool isMade(const QList<RpcCall> &calls, const QList<RpcResult> &results, qsizetype index)
{
    const RpcCall &call = calls.at(index);
    if (!call.when)
        return true;
    QList<Rows> earlier;
    for (qsizetype i = 0; i < index; ++i)
        earlier << results.at(i).rows;
    return call.when(earlier);
}

QCoro::Task<QList<RpcResult>> SupabaseClient::rpcBatch(QList<RpcCall> calls)
{
    QList<RpcResult> results(calls.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        results[i].made = isMade(calls, results, i);
        try {
            if (results.at(i).made)
                results[i].rows = co_await rpc(calls.at(i).function, calls.at(i).arguments);
        } catch (...) {
            results[i].error = std::current_exception();
            break;
        }
    }
    co_return results;
}

QString cleanedQueryText(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cleaned.append(c).append(text.at(++i));
        } else if (!c.isSurrogate() && c.category() != QChar::Other_Control) {
            cleaned.append(c);
        }
    }
    return cleaned;
}

std::unique_ptr<SupabaseClient> createClient(
    const QString &url, const QString &anonKey, const QString &baseFolder)
{
    Q_UNUSED(anonKey) // the embedded database has no access keys
    if (!url.startsWith(QLatin1String("file:")))
        throw std::runtime_error("no dictionary database client serves the address " + url.toStdString());
    // "file:name" and "file:dir/name" are relative to the base folder; "file:/abs" and "file:///abs"
    // are absolute.
    QString path = url.startsWith(QLatin1String("file://")) ? QUrl(url).toLocalFile() : url.mid(5);
    if (path.isEmpty())
        throw std::runtime_error("the dictionary database address names no file: " + url.toStdString());
    if (QDir::isRelativePath(path))
        path = QDir(baseFolder).filePath(path);
    return std::make_unique<EmbeddedClient>(QDir::cleanPath(path), ProcedureRegistry::instance());
}

} // namespace norvind::supabase
