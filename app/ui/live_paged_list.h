// A live, paged list over a document query: it follows the query limited to
// (pages + 1) x pageSize + 1 documents, shows (pages + 1) x pageSize of them and knows from the extra
// one that more exist. The view reports each entry it builds; building the last shown one while more
// exist asks for the next page. Changes of the shown documents reach the rows in place (insertions,
// removals, changed data), so a view keeps its delegates' own state across live updates. Each row's
// entry is a value of the owner's row type (a gadget the views declare as their delegates' entry).
#pragma once

#include <firebase/firestore.h>

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <type_traits>

namespace norvind::app {

class LivePagedList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that owns the query")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int pageSize READ pageSize CONSTANT)
public:
    // Loading until the first result, then Ready, or Failed when listening fails.
    enum class Status { Loading, Ready, Failed };
    Q_ENUM(Status)
    enum Role { EntryRole = Qt::UserRole + 1, DocumentIdRole, ReadableRole };

    // Reads a document as its row, any copyable type with operator== (a gadget for the views); throws
    // when the document cannot be read (the row then holds a default row and is marked unreadable,
    // the others stay).
    template <typename Read>
    LivePagedList(int pageSize, Read read, QObject *parent = nullptr)
        : LivePagedList(pageSize, parent)
    {
        setReader(std::move(read));
    }

    // Follows this query from one page; a query equal to the followed one changes nothing.
    void setQuery(const firebase::Query &query);
    // For the next query's documents.
    template <typename Read> void setReader(Read read)
    {
        using Row = std::invoke_result_t<Read, const firebase::DocumentSnapshot &>;
        unreadable_ = QVariant::fromValue(Row {});
        reader_ = [read = std::move(read)](
                      const firebase::DocumentSnapshot &doc) { return QVariant::fromValue(read(doc)); };
    }
    // Shows the error view, e.g. when the query cannot even be made.
    void fail(const QString &text);

    // A view built the entry at this row: the last shown one asks for the next page when more exist.
    Q_INVOKABLE void entryBuilt(int row);

    Status status() const { return status_; }
    QString errorText() const { return errorText_; }
    bool hasMore() const { return hasMore_; }
    int pageSize() const { return pageSize_; }
    // The number of documents the followed query is limited to.
    qint64 limit() const { return (qint64(pages_) + 1) * pageSize_ + 1; }
    QString documentId(int row) const { return rows_.value(row).id; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void statusChanged();
    void hasMoreChanged();
    void countChanged();

private:
    LivePagedList(int pageSize, QObject *parent);

    struct Row {
        QString id;
        QVariant entry;
        bool readable = true;
        bool operator==(const Row &) const = default;
    };

    void listen();
    void apply(const firebase::QuerySnapshot &snapshot);
    void setStatus(Status status, const QString &errorText = {});

    int pageSize_;
    std::function<QVariant(const firebase::DocumentSnapshot &)> reader_;
    QVariant unreadable_;
    firebase::Query query_;
    bool hasQuery_ = false;
    int pages_ = 0;
    firebase::ListenerRegistration registration_;
    QList<Row> rows_;
    Status status_ = Status::Loading;
    QString errorText_;
    bool hasMore_ = false;
};

} // namespace norvind::app
