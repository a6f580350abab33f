#include "forum/screens/comment_list_model.h"

#include <QSet>

namespace norvind::app {

int CommentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CommentListModel::data(const QModelIndex &index, int role) const
{
    if (role != CommentRole || index.row() < 0 || index.row() >= rows_.size())
        return {};
    return QVariant::fromValue(rows_.at(index.row()));
}

QHash<int, QByteArray> CommentListModel::roleNames() const
{
    return { { CommentRole, "comment" } };
}

void CommentListModel::setRows(const QList<CommentRow> &rows)
{
    const qsizetype before = rows_.size();
    QSet<QString> wanted;
    for (const CommentRow &row : rows)
        wanted.insert(row.id);
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
        if (wanted.contains(rows_.at(i).id))
            continue;
        beginRemoveRows({}, int(i), int(i));
        rows_.removeAt(i);
        endRemoveRows();
    }
    // The staying rows must come in the same order in the new list; else the list is made anew.
    qsizetype at = 0;
    for (const CommentRow &row : rows)
        if (at < rows_.size() && rows_.at(at).id == row.id)
            ++at;
    if (at != rows_.size()) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i < rows_.size() && rows_.at(i).id == rows.at(i).id) {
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
