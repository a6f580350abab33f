#include "forum/screens/comment_list_model.h"

#include <QSet>

namespace norvind::app {

namespace {

QString idOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("id")).toString();
}

} // namespace

int CommentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CommentListModel::data(const QModelIndex &index, int role) const
{
    if (role != CommentRole || index.row() < 0 || index.row() >= rows_.size())
        return {};
    return rows_.at(index.row());
}

QHash<int, QByteArray> CommentListModel::roleNames() const
{
    return { { CommentRole, "comment" } };
}

void CommentListModel::setRows(const QList<QVariantMap> &rows)
{
    const qsizetype before = rows_.size();
    QSet<QString> wanted;
    for (const QVariantMap &row : rows)
        wanted.insert(idOf(row));
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
        if (wanted.contains(idOf(rows_.at(i))))
            continue;
        beginRemoveRows({}, int(i), int(i));
        rows_.removeAt(i);
        endRemoveRows();
    }
    // The staying rows must come in the same order in the new list; else the list is made anew.
    qsizetype at = 0;
    for (const QVariantMap &row : rows)
        if (at < rows_.size() && idOf(rows_.at(at)) == idOf(row))
            ++at;
    if (at != rows_.size()) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i < rows_.size() && idOf(rows_.at(i)) == idOf(rows.at(i))) {
                if (rows_.at(i) != rows.at(i)) {
                    rows_[i] = rows.at(i);
                    const QModelIndex changed = index(int(i));
                    Q_EMIT dataChanged(changed, changed, { CommentRole });
                }
                continue;
            }
            beginInsertRows({}, int(i), int(i));
            rows_.insert(i, rows.at(i));
            endInsertRows();
        }
    }
    if (rows_.size() != before)
        Q_EMIT countChanged();
}

} // namespace norvind::app
