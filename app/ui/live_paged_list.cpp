/*
 * Follows a Firestore query whose limit grows one page at a time, and folds each snapshot into the
 * rows with as few model changes as it can. setQuery clears the rows and pages and starts
 * listening. entryBuilt, called by the view, raises pages_ and listens again with the larger
 * limit. apply reads each document through reader_, marks documents that throw as unreadable,
 * removes, inserts and updates rows, then sets hasMore and Ready. Listener errors and exceptions
 * thrown while adding the listener both reach the Failed status through fail.
 */
#include "ui/live_paged_list.h"

#include <QLoggingCategory>
#include <QSet>

#include <exception>

Q_LOGGING_CATEGORY(lcLiveList, "norvind.app.ui.livelist")

namespace norvind::app {

LivePagedList::LivePagedList(int pageSize, QObject *parent)
    : QAbstractListModel(parent)
    , pageSize_(pageSize > 0 ? pageSize : 1)
{ }

void LivePagedList::setQuery(const firebase::Query &query)
{
    // Setting the same query again would drop the rows and listen again; the equality check keeps
    // the current listener running instead.
    if (hasQuery_ && query == query_)
        return;
    query_ = query;
    hasQuery_ = true;
    pages_ = 0;
    beginResetModel();
    rows_.clear();
    endResetModel();
    Q_EMIT countChanged();
    if (hasMore_) {
        hasMore_ = false;
        Q_EMIT hasMoreChanged();
    }
    // Loading lasts until the new listener delivers its first snapshot or its error.
    setStatus(Status::Loading);
    listen();
}

void LivePagedList::entryBuilt(int row)
{
    // Only while following a result that has more than it shows, and only once per page: the next
    // page is asked when the listener of the larger limit starts.
    if (!hasMore_ || row != rows_.size() - 1 || rows_.size() < qsizetype(pages_ + 1) * pageSize_)
        return;
    // With pageSize 20 and pages_ 0 the limit is 21. With 20 rows shown and hasMore set, building
    // row 19 raises pages_ to 1 and listens with limit 41. Building row 19 again does nothing,
    // because 20 < 2 x 20.
    ++pages_;
    listen();
}

void LivePagedList::listen()
{
    // The old listener is removed before the new one is added, so only one listener feeds apply.
    registration_.remove();
    try {
        // A throw while the listener is being added is reported the same way as an error from the
        // listener.
        registration_ = query_.limit(limit()).addSnapshotListener(
            this, [this](const firebase::QuerySnapshot &s) { apply(s); },
            [this](const firebase::FirebaseException &e) { fail(e.message()); });
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

void LivePagedList::apply(const firebase::QuerySnapshot &snapshot)
{
    // The snapshot may hold one document more than is shown. For example, 21 documents with
    // pageSize 20 and pages_ 0 show 20 and set more.
    const qsizetype shown = qMin<qsizetype>(snapshot.size(), qsizetype(pages_ + 1) * pageSize_);
    QList<Row> next;
    next.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        const firebase::DocumentSnapshot &doc = snapshot.docs().at(i);
        // A document the reader rejects keeps its id but gets the default row value and readable
        // false, so one bad document does not empty the list.
        Row row { doc.id(), {}, true };
        try {
            row.entry = reader_(doc);
        } catch (const std::exception &e) {
            qCDebug(lcLiveList) << "unreadable document" << doc.path() << e.what();
            row.entry = unreadable_;
            row.readable = false;
        }
        next.append(std::move(row));
    }
    const bool more = snapshot.size() > shown;
    const int before = int(rows_.size());

    QSet<QString> nextIds;
    for (const Row &r : next)
        nextIds.insert(r.id);
    // Rows are removed from the end so that the indices of rows not yet visited stay valid.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        if (!nextIds.contains(rows_.at(i).id)) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
        }
    }
    // The rows left keep their order in a query result unless a document's order field changed;
    // then the list is drawn afresh.
    QSet<QString> kept;
    for (const Row &r : rows_)
        kept.insert(r.id);
    QStringList keptInNext;
    for (const Row &r : next)
        if (kept.contains(r.id))
            keptInNext << r.id;
    // The surviving rows are compared with their order in the new result. For example, rows A,B,C
    // with next C,A,D keep A and C, then compare A with C, find them unequal, and reset the model.
    bool sameOrder = true;
    for (int i = 0; i < rows_.size(); ++i)
        sameOrder = sameOrder && rows_.at(i).id == keptInNext.at(i);
    if (!sameOrder) {
        beginResetModel();
        rows_ = next;
        endResetModel();
    } else {
        // While the order holds, each id missing at its position is inserted there, and
        // dataChanged is emitted for an equal id whose row differs. For example, rows A,C with
        // next A,B,C insert B at 1 and then compare C at 2.
        for (int i = 0; i < next.size(); ++i) {
            if (i >= rows_.size() || rows_.at(i).id != next.at(i).id) {
                beginInsertRows({}, i, i);
                rows_.insert(i, next.at(i));
                endInsertRows();
            } else if (!(rows_.at(i) == next.at(i))) {
                rows_[i] = next.at(i);
                Q_EMIT dataChanged(index(i), index(i));
            }
        }
    }
    // The count is compared with the size before removals, so a removal balanced by an insertion
    // emits no countChanged.
    if (rows_.size() != before)
        Q_EMIT countChanged();
    if (more != hasMore_) {
        hasMore_ = more;
        Q_EMIT hasMoreChanged();
    }
    // Ready also clears an earlier error text, because setStatus defaults the text to empty.
    setStatus(Status::Ready);
}

void LivePagedList::fail(const QString &text)
{
    qCDebug(lcLiveList) << "listening failed:" << text;
    setStatus(Status::Failed, text);
}

void LivePagedList::setStatus(Status status, const QString &errorText)
{
    // An equal status and text emit nothing, so repeated snapshots do not emit statusChanged
    // again.
    if (status == status_ && errorText == errorText_)
        return;
    status_ = status;
    errorText_ = errorText;
    Q_EMIT statusChanged();
}

int LivePagedList::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LivePagedList::data(const QModelIndex &index, int role) const
{
    // Rows out of range and unknown roles give an empty QVariant.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &row = rows_.at(index.row());
    switch (role) {
    case EntryRole:
        return row.entry;
    case DocumentIdRole:
        return row.id;
    case ReadableRole:
        return row.readable;
    default:
        return {};
    }
}

QHash<int, QByteArray> LivePagedList::roleNames() const
{
    // Delegates read the row through these names.
    return { { EntryRole, "entry" }, { DocumentIdRole, "documentId" }, { ReadableRole, "readable" } };
}

} // namespace norvind::app
