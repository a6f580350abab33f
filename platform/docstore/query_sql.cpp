// Query SQL for the storage engines: filters, order (rank, value, document name), cursor and limit.
#include "docstore/query_sql.h"

#include "docstore/storage_engine.h"
#include "firebase/document_codec.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace norvind::docstore {

namespace {

// Parameters are numbered in the order they are added: each is added in a statement of its own, as
// the operands of one expression are evaluated in no fixed order.
class Builder {
public:
    Builder(SqlDialect dialect, QVariantList *params)
        : dialect_(dialect)
        , params_(params)
    { }

    QByteArray param(const QVariant &value)
    {
        params_->append(value);
        return dialect_ == SqlDialect::Sqlite ? QByteArray("?") : "$" + QByteArray::number(params_->size());
    }

    // The value columns of a field row in their order, e.g. "f.value" or "f.num, f.txt, f.txt_rest".
    QByteArray columns(const char *alias) const
    {
        const QByteArray a(alias);
        return dialect_ == SqlDialect::Sqlite ? a + ".value" : a + ".num, " + a + ".txt, " + a + ".txt_rest";
    }

    // The parameters of a key's value, in the order of columns().
    QByteArray values(const codec::IndexKey &key)
    {
        if (dialect_ == SqlDialect::Sqlite)
            return param(key.value);
        const bool text = key.value.typeId() == QMetaType::QString;
        const IndexedText split = text ? indexedText(key.value.toString()) : IndexedText {};
        const QByteArray num = param(text ? QVariant(qint64(0)) : key.value);
        const QByteArray head = param(split.head);
        const QByteArray rest = param(split.rest);
        return num + "::numeric, " + head + ", " + rest;
    }

    // "alias.rank = ? AND <value columns> = <key>"; on PostgreSQL the hash of a long text narrows
    // the index look-up before head and rest are compared.
    QByteArray equals(const char *alias, const codec::IndexKey &key)
    {
        const QByteArray a(alias);
        const QByteArray rank = a + ".rank = " + param(qint64(key.rank));
        if (dialect_ == SqlDialect::Sqlite)
            return rank + " AND " + a + ".value = " + param(key.value);
        const bool text = key.value.typeId() == QMetaType::QString;
        const IndexedText split = text ? indexedText(key.value.toString()) : IndexedText {};
        const QByteArray num = param(text ? QVariant(qint64(0)) : key.value);
        const QByteArray head = param(split.head);
        const QByteArray hash = param(split.hash);
        const QByteArray rest = param(split.rest);
        return rank + " AND (" + a + ".num, " + a + ".txt, " + a + ".txt_hash, " + a + ".txt_rest) = (" + num
            + "::numeric, " + head + ", " + hash + ", " + rest + ")";
    }

private:
    SqlDialect dialect_;
    QVariantList *params_;
};

} // namespace

IndexedText indexedText(const QString &text)
{
    // The head ends after kIndexedTextLength code points; a surrogate pair is never split.
    qsizetype cut = 0;
    for (int points = 0; cut < text.size() && points < IndexedText::kIndexedTextLength; ++points)
        cut += text.at(cut).isHighSurrogate() && cut + 1 < text.size() && text.at(cut + 1).isLowSurrogate()
            ? 2
            : 1;
    if (cut == text.size())
        return { text, QString(), 0 };
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return { text.left(cut), text.mid(cut), qFromBigEndian<qint64>(digest.constData()) };
}

QuerySql buildQuerySql(const QuerySpec &q, bool countOnly, SqlDialect dialect)
{
    QuerySql out;
    Builder b(dialect, &out.params);
    QByteArray from;
    QByteArray where;
    QByteArray order;
    QByteArray docColumn;
    qsizetype firstOther = 0;
    const QString cursorName = q.startAfter ? lastSegment(q.startAfter->path) : QString();
    if (q.order) {
        from = "fields f";
        docColumn = "f.doc";
        where = "f.parent = " + b.param(q.collection);
        where += " AND f.field = " + b.param(q.order->field);
        const QByteArray dir = q.order->descending ? " DESC" : "";
        if (q.startAfter) {
            const codec::IndexKey key = codec::indexKey(q.startAfter->data.value(q.order->field));
            const QByteArray rank = b.param(qint64(key.rank));
            const QByteArray value = b.values(key);
            const QByteArray name = b.param(cursorName);
            where += " AND (f.rank, " + b.columns("f") + ", f.name) " + (q.order->descending ? "<" : ">")
                + " (" + rank + ", " + value + ", " + name + ")";
        }
        order = " ORDER BY f.rank" + dir;
        for (const QByteArray &column : b.columns("f").split(','))
            order += ", " + column.trimmed() + dir;
        order += ", f.name" + dir;
    } else if (!q.filters.isEmpty()) {
        from = "fields f";
        docColumn = "f.doc";
        const codec::IndexKey key = codec::indexKey(codec::normalise(q.filters.first().value));
        where = "f.parent = " + b.param(q.collection);
        where += " AND f.field = " + b.param(q.filters.first().field);
        where += " AND " + b.equals("f", key);
        if (q.startAfter)
            where += " AND f.name > " + b.param(cursorName);
        order = " ORDER BY f.name";
        firstOther = 1;
    } else {
        from = "documents d";
        docColumn = "d.id";
        where = "d.parent = " + b.param(q.collection);
        if (q.startAfter)
            where += " AND d.name > " + b.param(cursorName);
        order = " ORDER BY d.name";
    }
    // Every further filter is one look-up of the candidate's own index row by the whole key of the
    // field index (collection, field, value, name), tried in the order given until one fails. On
    // PostgreSQL "OFFSET 0" keeps each look-up a sub-plan of its own: turned into joins, N filters
    // would make the planner weigh their join orders, at a cost growing far faster than N.
    const QByteArray nameColumn = docColumn == "f.doc" ? "f.name" : "d.name";
    const QByteArray ownPlan = dialect == SqlDialect::Postgres ? " OFFSET 0" : "";
    for (qsizetype i = firstOther; i < q.filters.size(); ++i) {
        const codec::IndexKey key = codec::indexKey(codec::normalise(q.filters.at(i).value));
        where += " AND EXISTS (SELECT 1 FROM fields e WHERE e.parent = " + b.param(q.collection);
        where += " AND e.field = " + b.param(q.filters.at(i).field);
        where += " AND " + b.equals("e", key);
        where += " AND e.name = " + nameColumn + " AND e.doc = " + docColumn + ownPlan + ")";
    }
    QByteArray limit;
    if (q.limit)
        limit = " LIMIT " + b.param(*q.limit);
    if (countOnly)
        out.sql = "SELECT count(*) FROM (SELECT 1 FROM " + from + " WHERE " + where + limit + ") matches";
    else if (docColumn == "f.doc")
        out.sql = "SELECT d.path, d.data FROM " + from + " JOIN documents d ON d.id = f.doc WHERE " + where
            + order + limit;
    else
        out.sql = "SELECT d.path, d.data FROM " + from + " WHERE " + where + order + limit;
    return out;
}

} // namespace norvind::docstore
