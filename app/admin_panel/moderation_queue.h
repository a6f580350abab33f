// What the moderation panel follows and decides: the waiting poems or cleaning pairs as a live list
// of 20 a page, newest first, their live counts, and accept and delete through the repository.
// Everything here is for administrators: for anyone else nothing is read.
#pragma once

#include "cleaning/sentence_row.h"
#include "ui/live_paged_list.h"

#include <firebase/firestore.h>

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

// Which waiting items: poems not yet approved, or cleaning pairs not yet reviewed.
class ModerationKind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An enumeration")
public:
    enum Kind { Poems, Cleans };
    Q_ENUM(Kind)
};

// Whether the signed-in user moderates, read when the object is made.
class ModerationAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool allowed READ allowed CONSTANT)
public:
    explicit ModerationAccess(QObject *parent = nullptr);
    bool allowed() const { return allowed_; }

private:
    bool allowed_;
};

// A waiting poem as the panel shows it.
struct PoemSubmissionRow {
    Q_GADGET
    QML_VALUE_TYPE(poemSubmissionRow)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(QString content MEMBER content)
public:
    QString title;
    QString author;
    QString content;
    bool operator==(const PoemSubmissionRow &) const = default;
};

// The rows the panel shows: a poem's title, author and text (backslash-n sequences as line
// breaks); a pair's Russian and Chechen texts and author address ("" when none). They throw when
// the document cannot be read as a poem or a pair.
PoemSubmissionRow poemSubmissionEntry(const firebase::DocumentSnapshot &doc);
SentenceRow cleanEntry(const firebase::DocumentSnapshot &doc);

// The waiting items of one kind, for the administrator: "isApproved" or "isReviewed" false.
firebase::Query waitingQuery(ModerationKind::Kind kind);

class ModerationQueue : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(norvind::app::ModerationKind::Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(norvind::app::LivePagedList *list READ list CONSTANT)
public:
    explicit ModerationQueue(QObject *parent = nullptr);

    ModerationKind::Kind kind() const { return kind_; }
    void setKind(ModerationKind::Kind kind);
    LivePagedList *list() { return &list_; }

    // Starts following the waiting items (administrators only).
    void start();

    // Accept: the poem is approved or the pair reviewed. A refused write shows an error snack bar
    // and the entry stays.
    Q_INVOKABLE void accept(const QString &documentId) { decide(documentId, true); }
    Q_INVOKABLE void remove(const QString &documentId) { decide(documentId, false); }
    QCoro::Task<bool> deciding(QString documentId, bool accept);

    void classBegin() override { }
    void componentComplete() override { start(); }

Q_SIGNALS:
    void kindChanged();

private:
    void decide(const QString &documentId, bool accept) { deciding(documentId, accept); }

    ModerationKind::Kind kind_ = ModerationKind::Poems;
    LivePagedList list_;
};

// The number of waiting items of one kind, followed live: 0 before the first result, and a
// failure mark (failed) instead of a number when the query fails.
class PendingCount : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(norvind::app::ModerationKind::Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY countChanged)
public:
    using QObject::QObject;

    ModerationKind::Kind kind() const { return kind_; }
    void setKind(ModerationKind::Kind kind);
    int count() const { return count_; }
    bool failed() const { return failed_; }

    void start();
    void classBegin() override { }
    void componentComplete() override { start(); }

Q_SIGNALS:
    void kindChanged();
    void countChanged();

private:
    void set(int count, bool failed);

    ModerationKind::Kind kind_ = ModerationKind::Poems;
    int count_ = 0;
    bool failed_ = false;
    firebase::ListenerRegistration registration_;
};

} // namespace norvind::app
