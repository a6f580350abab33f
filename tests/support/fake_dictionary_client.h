// A dictionary database client for the state holder tests: scripted rows per table and per
// procedure argument, a log of every request, failures on demand, and gates that hold the answers
// of chosen requests until the test opens them (for overlapping work).
#pragma once

#include <supabase/supabase_client.h>

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

namespace norvind::testing {

class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = false;
    void open()
    {
        isOpen = true;
        Q_EMIT opened();
        // The awaiting coroutines resume through queued calls.
        QCoreApplication::processEvents();
    }
Q_SIGNALS:
    void opened();
};

class FakeDictionaryClient : public supabase::SupabaseClient {
public:
    struct Request {
        QString name; // table or procedure
        QVariantMap arguments;
        supabase::TableQuery query;
    };

    // Procedure answers by (function, "search_term").
    QHash<QString, supabase::Rows> procedureRows;
    // Whole tables; select applies the prefix filter (case ignored) and the range.
    QHash<QString, supabase::Rows> tables;
    // Requests that fail: a predicate on the request.
    std::function<bool(const Request &)> fails;
    // Requests held until their gate opens: a function answering the gate, or nullptr.
    std::function<Gate *(const Request &)> gateFor;
    QList<Request> log;

    static QString key(const QString &function, const QString &term)
    {
        return function + QLatin1Char('|') + term;
    }
    void answer(const QString &function, const QString &term, supabase::Rows rows)
    {
        procedureRows.insert(key(function, term), std::move(rows));
    }
    // The table reads as "prefix from-to" ("" for no prefix), for the paged lists.
    QStringList pageRequests() const
    {
        QStringList out;
        for (const Request &r : log)
            out << QStringLiteral("%1 %2-%3")
                       .arg(r.query.ilikePrefix ? r.query.ilikePrefix->prefix : QString())
                       .arg(r.query.range ? r.query.range->first : -1)
                       .arg(r.query.range ? r.query.range->second : -1);
        return out;
    }
    QStringList functionsCalled() const
    {
        QStringList out;
        for (const Request &r : log)
            out << r.name + QLatin1Char('(') + r.arguments.value(QStringLiteral("search_term")).toString()
                    + QLatin1Char(')');
        return out;
    }

    QCoro::Task<supabase::Rows> select(supabase::TableQuery query) override
    {
        Request r { query.table, {}, query };
        log.push_back(r);
        co_await hold(r);
        if (fails && fails(r))
            throw std::runtime_error("select failed");
        supabase::Rows rows;
        for (const supabase::Row &row : tables.value(query.table)) {
            if (query.ilikePrefix
                && !row.value(query.ilikePrefix->column)
                        .toString()
                        .startsWith(query.ilikePrefix->prefix, Qt::CaseInsensitive))
                continue;
            rows.push_back(row);
        }
        if (query.range) {
            const int from = query.range->first;
            const int to = query.range->second;
            rows = rows.mid(from, std::max(0, to - from + 1));
        }
        co_return rows;
    }

    QCoro::Task<supabase::Rows> rpc(QString function, QVariantMap arguments) override
    {
        Request r { function, arguments, {} };
        log.push_back(r);
        co_await hold(r);
        if (fails && fails(r))
            throw std::runtime_error(("rpc failed: " + function).toStdString());
        co_return procedureRows.value(
            key(function, arguments.value(QStringLiteral("search_term")).toString()));
    }

private:
    QCoro::Task<> hold(Request r)
    {
        Gate *gate = gateFor ? gateFor(r) : nullptr;
        if (gate && !gate->isOpen)
            co_await qCoro(gate, &Gate::opened);
    }
};

// n rows of a paged table whose `column` begins with the letter and goes on with a five-digit number
// from `first` (also the ids), each with the extra fields.
inline supabase::Rows letterRows(
    const QString &column, const QString &letter, int n, int first, const supabase::Row &extra = {})
{
    supabase::Rows rows;
    for (int i = 0; i < n; ++i) {
        supabase::Row row = extra;
        row.insert(QStringLiteral("id"), first + i);
        row.insert(column, letter + QStringLiteral("%1").arg(first + i, 5, 10, QLatin1Char('0')));
        rows << row;
    }
    return rows;
}

inline supabase::Row korvenRow(qint64 id, const QString &word, const QString &translation = QString())
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("word"), word },
        { QStringLiteral("word1"), word }, { QStringLiteral("translate"), translation } };
}

inline supabase::Row selmirRow(qint64 id, const QString &word, const QString &translation = QString())
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("word"), word },
        { QStringLiteral("translation"), translation } };
}

inline supabase::Row customRow(qint64 id, const QString &word, const QString &translation = QString())
{
    return selmirRow(id, word, translation);
}

inline supabase::Row verseRow(const QString &text, const QString &reference)
{
    return { { QStringLiteral("text"), text }, { QStringLiteral("reference"), reference } };
}

} // namespace norvind::testing
