#include "dictionnaries/widgets/record_list_model.h"

#include <QQmlEngine>

namespace norvind::app {

void RecordListModel::setRecords(const QList<std::shared_ptr<void>> &records)
{
    const qsizetype old = records_.size();
    const bool continues = records.size() > old
        && std::equal(records_.begin(), records_.end(), records.begin(), records.begin() + old);
    if (continues) {
        beginInsertRows({}, int(old), int(records.size() - 1));
        records_ = records;
        entries_.resize(size_t(records_.size()));
        endInsertRows();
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

QObject *RecordListModel::entryAt(int row) const
{
    if (row < 0 || row >= records_.size())
        return nullptr;
    auto &e = entries_[size_t(row)];
    if (!e) {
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
