/*
 * Keeps the records shown and their lazily made entries in step, making the smallest model change:
 * appended rows, one removed row, a reset or nothing. setRecords compares the new list with the
 * old by pointer. entryAt makes an entry on first read, and data hands it out or asks the subclass
 * for its extra roles.
 */
#include "dictionnaries/widgets/record_list_model.h"

#include <QQmlEngine>
#include <algorithm>

namespace norvind::app {

void RecordListModel::setRecords(const QList<std::shared_ptr<void>> &records)
{
    const qsizetype old = records_.size();
    // With 3 records shown and 5 given whose first 3 are the same pointers, rows 3 to 4 are
    // inserted.
    const bool continues = records.size() > old
        && std::equal(records_.begin(), records_.end(), records.begin(), records.begin() + old);
    if (continues) {
        beginInsertRows({}, int(old), int(records.size() - 1));
        records_ = records;
        // The new slots stay null until entryAt fills them.
        entries_.resize(size_t(records_.size()));
        endInsertRows();
    } else if (const qsizetype gone = removedRow(records); gone >= 0) {
        // One record left (unsaved from the favourites): its row goes, the others stay where they
        // are. Its entry stays alive with the model, for a sheet that may still show it.
        beginRemoveRows({}, int(gone), int(gone));
        records_ = records;
        entries_.erase(entries_.begin() + gone);
        endRemoveRows();
    } else if (records != records_) {
        beginResetModel();
        for (auto &e : entries_)
            if (e)
                e->deleteLater();
        entries_.clear();
        records_ = records;
        entries_.resize(size_t(records_.size()));
        endResetModel();
    } else {
        return;
    }
    Q_EMIT countChanged();
}

qsizetype RecordListModel::removedRow(const QList<std::shared_ptr<void>> &records) const
{
    if (records.size() != records_.size() - 1)
        return -1;
    qsizetype i = 0;
    while (i < records.size() && records[i] == records_[i])
        ++i;
    // The common prefix is skipped, and the rest must equal the old list shifted by one. For
    // example, old A B C against new A C gives 1.
    return std::equal(records.begin() + i, records.end(), records_.begin() + i + 1) ? i : -1;
}

QObject *RecordListModel::entryAt(int row) const
{
    if (row < 0 || row >= records_.size())
        return nullptr;
    auto &e = entries_[size_t(row)];
    if (!e) {
        // Casting away const lets the const data fill the cache. The model becomes the parent, and
        // C++ ownership keeps QML from deleting the entry.
        e = const_cast<RecordListModel *>(this)->makeEntry(records_[row]);
        e->setParent(const_cast<RecordListModel *>(this));
        QQmlEngine::setObjectOwnership(e, QQmlEngine::CppOwnership);
    }
    return e;
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(records_.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    QObject *e = entryAt(index.row());
    if (!e)
        return {};
    if (role == EntryRole)
        return QVariant::fromValue(e);
    return extraData(e, role);
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> roles = extraRoleNames();
    roles.insert(EntryRole, "entry");
    return roles;
}

} // namespace norvind::app
