// The comments of the sheet as list rows, one per top-level comment, each row a CommentRow (its
// replies among them). Rows are matched by comment id: a comment put first or
// removed moves the others without remaking them, so the list keeps its place.
#pragma once

#include "forum/screens/comment_row.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class CommentListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The comments sheet holds its model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { CommentRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(rows_.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rows are matched by their id. Rows that stay keep their delegates; a change of order
    // among the staying rows remakes the list.
    void setRows(const QList<CommentRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<CommentRow> rows_;
};

} // namespace norvind::app
