// Entries of records (words, expressions, proverbs) for a list view, made on first use. A list that
// continues the one shown adds rows and a list with one record fewer removes its row, so the view
// keeps its scroll position; any other list resets.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

namespace norvind::app {

class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A paged list holds its model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { EntryRole = Qt::UserRole + 1, FirstExtraRole };
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(records_.size()); }
    Q_INVOKABLE QObject *entryAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRecords(const QList<std::shared_ptr<void>> &records);
    template <typename List> void setRecordList(const List &list)
    {
        QList<std::shared_ptr<void>> records;
        records.reserve(list.size());
        for (const auto &r : list)
            records.push_back(r);
        setRecords(records);
    }

Q_SIGNALS:
    void countChanged();

protected:
    // The view object of a record; the model owns it.
    virtual QObject *makeEntry(const std::shared_ptr<void> &record) = 0;
    // Roles beyond the entry, for subclasses.
    virtual QVariant extraData(QObject *, int) const { return {}; }
    virtual QHash<int, QByteArray> extraRoleNames() const { return {}; }

private:
    // The row of the one record the list lacks against the one shown; -1 for any other list.
    qsizetype removedRow(const QList<std::shared_ptr<void>> &records) const;

    QList<std::shared_ptr<void>> records_;
    mutable std::vector<QPointer<QObject>> entries_;
};

} // namespace norvind::app
