// The forum screen's side in C++: the order of the list and its query, the administrator's
// selection mode, and the deletion of the selected posts with its outcome.
#pragma once

#include "forum/screens/post_row.h"
#include "ui/live_paged_list.h"

#include <firebase/firestore.h>

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::app {

class ForumScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FilterType filter READ filter NOTIFY filterChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectionChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY selectionChanged)
    Q_PROPERTY(norvind::app::LivePagedList *posts READ posts CONSTANT)
public:
    // In this order: the position chooses the ordering (3 and later: newest first).
    enum class FilterType { AscendingDate, Likes, Comments, DescendingDate };
    Q_ENUM(FilterType)

    static constexpr int kPageSize = 15;

    // Follows the posts newest first, 15 more at a time.
    explicit ForumScreenController(QObject *parent = nullptr);

    // The posts of the forum in the filter's order.
    static firebase::Query postsQuery(FilterType filter);
    firebase::Query postsQuery() const { return postsQuery(filter_); }
    // "FilterType." and the value's name.
    static QString filterText(FilterType filter);
    // A post id from a location opens its comments only when it is one non-empty path segment.
    Q_INVOKABLE static bool isPostId(const QString &postId);

    FilterType filter() const { return filter_; }
    bool isAdmin() const;
    bool selectionMode() const { return selectionMode_; }
    QStringList selectedIds() const { return selected_; }
    bool deleting() const { return deleting_; }
    LivePagedList *posts() const { return posts_; }

    // An item of the order menu: "Likes", "Comments" or "Date" (newest first, or oldest first when
    // the list already is newest first).
    Q_INVOKABLE void chooseOrder(const QString &item);
    // Leaving selection mode empties the selection.
    Q_INVOKABLE void toggleSelectionMode();
    Q_INVOKABLE void togglePostSelection(const QString &postId);
    Q_INVOKABLE bool isSelected(const QString &postId) const { return selected_.contains(postId); }
    // Deletes the posts one after the other (ids kept when the deletion was confirmed). All
    // deleted: "Posts deleted" and selection mode ends. Otherwise the posts not deleted stay
    // selected and an error says how many of how many were not.
    Q_INVOKABLE void deletePosts(const QStringList &ids);
    QCoro::Task<> deletePostsTask(QStringList ids);

    // The context menu of a post: "delete" for administrators and the post's author.
    Q_INVOKABLE static bool canDeletePost(const QString &authorEmail);
    // After the confirmation; a failure is reported by the call itself.
    Q_INVOKABLE static void deletePost(const QString &postId);
    // "reportSent" once the report is written; the error otherwise.
    Q_INVOKABLE static void reportPost(
        const QString &content, const QString &language, const QString &postId);
    static QCoro::Task<bool> reportPostTask(QString content, QString language, QString postId);

    // What a post card shows of a post document: its id and its fields as a post reads them; none
    // (logged) for a document that cannot be read as a post.
    static std::optional<PostRow> postRow(const firebase::DocumentSnapshot &snapshot);

Q_SIGNALS:
    void filterChanged();
    void selectionChanged();

private:
    void setSelectionMode(bool on);
    void followQuery();

    FilterType filter_ = FilterType::DescendingDate;
    bool selectionMode_ = false;
    QStringList selected_;
    bool deleting_ = false;
    LivePagedList *posts_;
};

} // namespace norvind::app
