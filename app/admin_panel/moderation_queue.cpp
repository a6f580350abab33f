/*
 * Feeds the admin moderation views from Firestore. waitingQuery picks the collection and the
 * not-yet-handled flag for a kind. ModerationQueue hands that query, ordered by date, to a
 * LivePagedList with the row reader that matches the kind, and PendingCount listens to the same
 * query and keeps only its size. Both start from componentComplete, so a kind set in QML is in
 * place before the query is built, and both do nothing for non-administrators. Accept and delete
 * go through the repository; a write that reports false shows an error.
 */
#include "admin_panel/moderation_queue.h"

#include "cleaning/sentence.h"
#include "records/poems/poem.h"
#include "repositories/firestore_repository.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <QPointer>

#include <exception>

namespace norvind::app {

namespace {
// Passed to the LivePagedList as its page size.
constexpr int kPageSize = 20;
} // namespace

ModerationAccess::ModerationAccess(QObject *parent)
    : QObject(parent)
    , allowed_(session().isAdmin)
{ }

PoemSubmissionRow poemSubmissionEntry(const firebase::DocumentSnapshot &doc)
{
    const PoemPtr poem = Poem::fromMap(doc.data(), doc.reference());
    QString content = poem->content;
    // The stored text holds literal backslash-n pairs, which become real line breaks for display.
    content.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return { poem->title, poem->author, content };
}

SentenceRow cleanEntry(const firebase::DocumentSnapshot &doc)
{
    const Sentence sentence = Sentence::fromMap(doc.data(), doc.reference());
    // A pair without an author address gets an empty string.
    return { sentence.russian, sentence.chechen, sentence.authorEmail.value_or(QString()) };
}

firebase::Query waitingQuery(ModerationKind::Kind kind)
{
    const bool poems = kind == ModerationKind::Poems;
    return firebase::FirebaseFirestore::instance()
        .collection(poems ? QStringLiteral("poems") : QStringLiteral("cleanings"))
        .whereEqualTo(poems ? QStringLiteral("isApproved") : QStringLiteral("isReviewed"), false);
}

ModerationQueue::ModerationQueue(QObject *parent)
    : QObject(parent)
    , list_(kPageSize, poemSubmissionEntry)
{ }

void ModerationQueue::setKind(ModerationKind::Kind kind)
{
    // Changing the kind does not restart anything; only start reads kind_, so a change after
    // componentComplete leaves the running query as it was.
    if (kind == kind_)
        return;
    kind_ = kind;
    Q_EMIT kindChanged();
}

void ModerationQueue::start()
{
    // For non-administrators the list never gets a query.
    if (!session().isAdmin)
        return;
    try {
        if (kind_ == ModerationKind::Poems)
            list_.setReader(poemSubmissionEntry);
        else
            list_.setReader(cleanEntry);
        list_.setQuery(waitingQuery(kind_).orderBy(QStringLiteral("date"), true));
    } catch (const std::exception &e) {
        // A throw from building the query is shown by the list as a failure with the exception's
        // text.
        list_.fail(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> ModerationQueue::deciding(QString documentId, bool accept)
{
    auto &repository = FirestoreRepository::instance();
    const bool poems = kind_ == ModerationKind::Poems;
    // Four writes, chosen by kind and decision: approve or delete a poem, mark a pair reviewed or
    // delete it.
    QCoro::Task<bool> writing = poems
        ? (accept ? repository.acceptPoemSubmission(documentId) : repository.deletePoemSubmission(documentId))
        : (accept ? repository.setCleanReviewed(documentId) : repository.deleteClean(documentId));
    const bool written = co_await writing;
    // No local change is made either way; the entry leaves the list only through the live query.
    if (!written)
        Utils::showError(QStringLiteral("An error have occured"));
    co_return written;
}

void PendingCount::setKind(ModerationKind::Kind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    Q_EMIT kindChanged();
}

void PendingCount::start()
{
    if (!session().isAdmin)
        return;
    try {
        // The registration is kept for as long as the object lives. A listener error keeps the
        // last count and sets failed.
        registration_ = waitingQuery(kind_).addSnapshotListener(
            this, [this](const firebase::QuerySnapshot &s) { set(int(s.size()), false); },
            [this](const firebase::FirebaseException &) { set(count_, true); });
    } catch (const std::exception &) {
        set(count_, true);
    }
}

void PendingCount::set(int count, bool failed)
{
    // A signal is emitted only when either value changes, so repeated snapshots of the same size
    // stay silent.
    if (count == count_ && failed == failed_)
        return;
    count_ = count;
    failed_ = failed;
    Q_EMIT countChanged();
}

} // namespace norvind::app
