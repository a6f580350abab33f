// The community's triggers, sign-in hook and daily selection on a real store (on each engine): counters and
// the newest question time follow writes made by clients under the access rules, topic messages
// announce new questions and approved poems, an accepted cleaning pair is told to its author alone,
// the user document is made once, and one expression and
// one proverb are chosen per day from the dictionary.
#include "support/fixed_identity.h"
#include "support/test_store.h"
#include "support/wait_task.h"

#include <community/callables.h>
#include <community/community_backend.h>
#include <community/community_rules.h>
#include <community/community_triggers.h>
#include <community/daily_notifications.h>

#include <docstore/postgres/postgres_connection.h>
#include <firebase/firestore.h>
#include <firebase/functions.h>
#include <firebase/messaging.h>
#include <firebase/published_messages.h>
#include <firebase/store_hooks.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace norvind::firebase;
using namespace norvind::docstore;
using norvind::testing::FixedIdentity;
using namespace norvind::backend::community;
using norvind::testing::wait;

namespace {

// A published message reaches the store's followers through its change notifications, which a
// loaded machine (the sanitizers, tests side by side) can hold back for seconds.
constexpr int kDeliveryTimeoutMs = 30000;

// Builds a verified caller from a bare name: the name is used as the uid and as the fourth field,
// the address is the name followed by the test domain, and the claims are empty. Callers that need
// claims, such as the moderator below, insert them after the call.
CallerIdentity user(const QString &name)
{
    return CallerIdentity { name, name + QStringLiteral("@x.org"), true, name, {} };
}

// The dictionary tables the daily choice reads.
class FakeDictionary : public norvind::supabase::SupabaseClient {
public:
    // Rows per table name. `select` filters these rows, so each test sees only what
    // `dailyDictionary` or the test itself put here.
    QHash<QString, norvind::supabase::Rows> tables;
    // Incremented once per `select` call, whatever the table or filter.
    int selects = 0;

    // Returns the rows of the queried table in stored order; an unknown table yields no rows. When
    // the query carries an `in` filter, only rows whose value in that column is among the listed
    // values are kept. For example, an `in` on `id` with {4} over the first table returns just the
    // row with id 4.
    QCoro::Task<norvind::supabase::Rows> select(norvind::supabase::TableQuery query) override
    {
        ++selects;
        norvind::supabase::Rows out;
        for (const norvind::supabase::Row &row : tables.value(query.table))
            if (!query.in || query.in->values.contains(row.value(query.in->column)))
                out.append(row);
        co_return out;
    }
    // Every remote procedure call yields an empty row list, whatever its name or arguments.
    QCoro::Task<norvind::supabase::Rows> rpc(QString, QVariantMap) override { co_return {}; }
};

// Returned by value, so each caller (and each racing instance below) gets its own tables and its
// own `selects` count.
FakeDictionary dailyDictionary()
{
    FakeDictionary dictionary;
    // Two rows: only id 4 has a `translation`. Id 5's `translation` is an empty QVariant, and it
    // has no `translation_en` at all.
    dictionary.tables.insert(QStringLiteral("ferhold_alarsh"),
        { { { QStringLiteral("id"), 4 }, { QStringLiteral("word"), QStringLiteral("Салам") },
              { QStringLiteral("translation"), QStringLiteral("Привет") },
              { QStringLiteral("translation_en"), QStringLiteral("Hello") } },
            { { QStringLiteral("id"), 5 }, { QStringLiteral("word"), QStringLiteral("Без") },
                { QStringLiteral("translation"), QVariant() } } });
    // A single row, carrying `translation_ru` and `translation_fr` but no plain `translation`
    // field.
    dictionary.tables.insert(QStringLiteral("kicanash"),
        { { { QStringLiteral("id"), 9 }, { QStringLiteral("kic"), QStringLiteral("Кица") },
            { QStringLiteral("translation_ru"), QStringLiteral("Пословица") },
            { QStringLiteral("translation_fr"), QStringLiteral("Proverbe") } } });
    return dictionary;
}

// Reads through the admin handle, so the access rule does not hide the document, and blocks until
// the read completes.
qint64 counter(const FirebaseFirestore &store, const QString &path, const QString &field)
{
    return wait(store.admin().doc(path).get()).get(field).toLongLong();
}

// A question as alice's program writes it.
QVariantMap aliceQuestion()
{
    // `createdAt` is a server timestamp, so the stored time is set by the store at write time. The
    // counters start at zero and `token` is stored as null.
    return { { QStringLiteral("author"), QStringLiteral("alice") },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
        { QStringLiteral("content"), QStringLiteral("Question?") }, { QStringLiteral("nbComments"), 0 },
        { QStringLiteral("language"), QStringLiteral("chechen") },
        { QStringLiteral("authorEmail"), QStringLiteral("alice@x.org") },
        { QStringLiteral("token"), QVariant::fromValue(nullptr) }, { QStringLiteral("likes"), 0 } };
}

// The threads of the process that document stores run (named after their store).
int storeThreads()
{
    // Scans this process's threads through Linux's /proc and reads each one's `comm` name; where
    // /proc is absent the list is empty and the count is 0.
    int count = 0;
    for (const QString &task :
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // `comm` ends with a newline, so a prefix match is used instead of equality. The prefix is
        // short enough to survive the kernel's truncation of thread names.
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("document store"))
            ++count;
    }
    return count;
}

// Used both as an answer and as a reply. The author, address and `authorDeviceToken` (null) follow
// the given name, and likes start at zero.
QVariantMap commentBy(const QString &name)
{
    return { { QStringLiteral("author"), name }, { QStringLiteral("content"), QStringLiteral("Answer") },
        { QStringLiteral("authorEmail"), name + QStringLiteral("@x.org") },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
        { QStringLiteral("authorDeviceToken"), QVariant::fromValue(nullptr) },
        { QStringLiteral("likes"), 0 } };
}

// A reader answering a post again and again until the answer is refused (the post is gone), as the
// caller the identity gives at each write; how many answers were written.
QCoro::Task<int> commentUntilRefused(FirebaseFirestore store, QString post, QVariantMap comment, int most)
{
    // The store handle and strings are taken by value, so the coroutine keeps its own copies
    // across suspensions after the caller's frame moves on.
    int written = 0;
    // Each round adds one answer under the post, as the caller the identity provider gives at that
    // moment. At most `most` answers are made; for a post that is never deleted, all `most` are
    // written.
    for (int i = 0; i < most; ++i) {
        try {
            QCoro::Task<DocumentReference> adding
                = store.collection(post + QStringLiteral("/answers")).add(comment);
            co_await adding;
            ++written;
        } catch (const FirebaseException &error) {
            // Only a refusal by the access rule ends the loop. Any other store error propagates
            // out of the task and fails the awaiting test.
            if (error.code() != QLatin1String("permission-denied"))
                throw;
            break;
        }
    }
    // Counts only answers whose write completed; the refused one is not included.
    co_return written;
}

// The named callable run for the given caller; its error code, or "" when it succeeded.
QCoro::Task<QString> callAs(CallerIdentity caller, QString name, QVariantMap data)
{
    // Runs the callable registered under `name` in the callables region, with the given caller as
    // context, whatever the identity provider currently holds.
    try {
        QCoro::Task<HttpsCallableResult> calling
            = callRegistered(QString::fromLatin1(kCallablesRegion), name, CallableContext { caller }, data);
        co_await calling;
    } catch (const FirebaseException &error) {
        // Only FirebaseException is turned into its code; any other exception escapes the task.
        co_return error.code();
    }
    co_return QString();
}

} // namespace

// Each case gets a fresh store from `init`, with the community access rule, the triggers and the
// users alice and bob in place. `cleanup` tears all of it down again.
class CommunityTriggersTest : public QObject {
    Q_OBJECT

private:
    // Owns the test store; `store_` and any `openAnother` handles come from it.
    std::unique_ptr<norvind::testing::TestStore> test_;
    FirebaseFirestore store_;
    // Identity provider installed for the store's non-admin requests; its `caller` is whoever
    // `signIn` set last.
    FixedIdentity identity_;

    // Affects only later requests that take their caller from the provider. `callAs` and admin
    // handles do not consult it.
    void signIn(const QString &name) { identity_.caller = user(name); }

private Q_SLOTS:
    void init()
    {
        // A new store per case, so no counter, message or trigger carries over from a previous
        // case.
        test_ = norvind::testing::TestStore::create();
        store_ = test_->store();
        // The rule is set before the triggers and users exist, so client writes in every case are
        // checked against it.
        setAccessRule(store_, communityAccessRule);
        installCommunityTriggers(store_);
        setIdentityProvider(&identity_);
        // The user documents hold the counters (`nbQuestions`, `nbComments`, `nbPoems`) that the
        // cases read back.
        for (const QString &name : { QStringLiteral("alice"), QStringLiteral("bob") })
            wait(createUserDocument(store_, user(name)));
    }
    void cleanup()
    {
        // The provider is unhooked first. `store_` is then emptied before `test_` is reset, so
        // this handle is released before the store it came from.
        setIdentityProvider(nullptr);
        store_ = {};
        test_.reset();
    }

    // The first `seedLastChange` creates the document with a date-time. The second finds a value
    // already there and leaves the earlier time written in between untouched.
    void lastChangeIsSeededOnlyWhenMissing()
    {
        const DocumentReference doc = store_.admin().doc(QStringLiteral("lastlyAddedQuestions/chechen"));
        QVERIFY(!wait(doc.get()).exists());
        wait(seedLastChange(store_.admin()));
        const QVariant seeded = wait(doc.get()).get(QStringLiteral("timestamp"));
        QCOMPARE(seeded.metaType().id(), QMetaType::QDateTime);
        const QDateTime earlier(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC);
        wait(doc.set({ { QStringLiteral("timestamp"), earlier } }));
        wait(seedLastChange(store_.admin()));
        QCOMPARE(wait(doc.get()).get(QStringLiteral("timestamp")).toDateTime(), earlier);
    }

    // Alice posts one question; bob adds two answers and one reply. Replies count on their answer
    // and on bob's total, not on the post: the post ends at 2, answer c1 at 1, and bob at 3 (2
    // answers + 1 reply).
    void forumCountersFollowWrites()
    {
        FirebaseMessaging messaging(store_);
        // The spy is connected before subscribing, so no message delivered in between can be
        // missed.
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        wait(messaging.subscribeToTopic(QStringLiteral("chechen")));

        signIn(QStringLiteral("alice"));
        const DocumentReference post
            = wait(store_.collection(QStringLiteral("questions/chechen/hattarsh")).add(aliceQuestion()));
        signIn(QStringLiteral("bob"));
        const QVariantMap comment { { QStringLiteral("author"), QStringLiteral("bob") },
            { QStringLiteral("content"), QStringLiteral("Answer") },
            { QStringLiteral("authorEmail"), QStringLiteral("bob@x.org") },
            { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
            { QStringLiteral("authorDeviceToken"), QVariant::fromValue(nullptr) },
            { QStringLiteral("likes"), 0 } };
        // Both answers are written as bob through the access rule, so the counts come from
        // triggers on client writes.
        const DocumentReference c1 = wait(post.collection(QStringLiteral("answers")).add(comment));
        const DocumentReference c2 = wait(post.collection(QStringLiteral("answers")).add(comment));
        QVariantMap reply = comment;
        // The reply names bob himself as the person answered.
        reply.insert(QStringLiteral("responseToEmail"), QStringLiteral("bob@x.org"));
        wait(c1.collection(QStringLiteral("responses")).add(reply));
        // Counter updates are applied by triggers; waiting for them makes the reads below see
        // their final values.
        wait(waitForTriggers(store_));

        // Only alice's question counts for her; answers and replies do not raise `nbQuestions`.
        QCOMPARE(counter(store_, QStringLiteral("users/alice@x.org"), QStringLiteral("nbQuestions")), 1);
        QCOMPARE(counter(store_, post.path(), QStringLiteral("nbComments")), 2);
        QCOMPARE(counter(store_, c1.path(), QStringLiteral("nbReplies")), 1);
        QCOMPARE(counter(store_, QStringLiteral("users/bob@x.org"), QStringLiteral("nbComments")), 3);
        const DocumentSnapshot latest
            = wait(store_.doc(QStringLiteral("lastlyAddedQuestions/chechen")).get());
        // The newest question time is the stored `createdAt` of the only question, read back from
        // the post itself.
        QCOMPARE(latest.get(QStringLiteral("timestamp")).toDateTime(),
            wait(post.get()).get(QStringLiteral("createdAt")).toDateTime());

        // Deletions by the backend (the callables) count down; a deleted question takes its comments
        // and their replies with it, and is not remade.
        wait(store_.admin().doc(c2.path()).remove());
        // Read without `waitForTriggers`, so the decrement must already be in place when `remove`
        // returns. Bob drops from 3 to 2.
        QCOMPARE(counter(store_, QStringLiteral("users/bob@x.org"), QStringLiteral("nbComments")), 2);
        wait(store_.admin().doc(post.path()).remove());
        wait(waitForTriggers(store_));
        // Removing the post removes c1 and its reply as well, so bob's remaining 2 (one answer,
        // one reply) fall to 0.
        QCOMPARE(counter(store_, QStringLiteral("users/alice@x.org"), QStringLiteral("nbQuestions")), 0);
        QCOMPARE(counter(store_, QStringLiteral("users/bob@x.org"), QStringLiteral("nbComments")), 0);
        QVERIFY(!wait(store_.admin().doc(post.path()).get()).exists());
        QVERIFY(!wait(store_.admin().doc(c1.path()).get()).exists());
        // The reply collection under the removed answer must be empty too, not just the answer
        // document.
        QCOMPARE(wait(store_.admin().collection(c1.path() + QStringLiteral("/responses")).count()), 0);

        // Exactly one message arrives on the topic: the question's announcement. None of the
        // answers or deletions sends one.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kDeliveryTimeoutMs);
        const RemoteMessage message = received.first().first().value<RemoteMessage>();
        QCOMPARE(message.data.value(QStringLiteral("type")).toString(), QStringLiteral("3"));
        QCOMPARE(message.data.value(QStringLiteral("questionId")).toString(), post.id());
    }

    // Posts deleted (through the callable, at one instance) while a reader keeps answering them (at
    // another), and poems deleted by an administrator while users like them: nothing is left under a
    // post or poem that is gone, and every counter equals a recount.
    void deletionsRacingNewAnswersAndLikesLeaveNothingBehind()
    {
        // The callables are registered on the admin handle. The scope guard unregisters them even
        // when a QVERIFY returns from the case early.
        registerCallables(store_.admin());
        const auto unregister = qScopeGuard([] { unregisterCallables(); });
        // The other instance, with the backend installed as every server instance has it.
        FirebaseFirestore other = store_;
        // With the file engine, both roles share one store handle. With Postgres, a second
        // instance on the same database gets its own rule and triggers, as another server would
        // have.
        if (norvind::testing::TestStore::isPostgres()) {
            other = test_->openAnother();
            setAccessRule(other, communityAccessRule);
            installCommunityTriggers(other);
        }
        const FirebaseFirestore admin = store_.admin();
        // Ends with a slash so that the post ids can be appended directly.
        const QString posts = QStringLiteral("questions/chechen/hattarsh/");
        constexpr int kPosts = 12;
        constexpr int kPoems = 6;
        QStringList replies;
        // Creates kPosts + 1 posts (p0 to p12). Each has one like, one answer by bob and one reply
        // to that answer, so bob starts at 26 counted comments.
        for (int i = 0; i <= kPosts; ++i) {
            const QString post = posts + QStringLiteral("p%1").arg(i);
            wait(admin.doc(post).set({ { QStringLiteral("author"), QStringLiteral("alice") },
                { QStringLiteral("content"), QStringLiteral("Question?") },
                { QStringLiteral("authorEmail"), QStringLiteral("alice@x.org") },
                { QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc() },
                { QStringLiteral("nbComments"), 0 }, { QStringLiteral("likes"), 1 } }));
            // The like document matches the post's `likes` of 1.
            wait(admin.doc(post + QStringLiteral("/likes/uid-carol")).set({ { QStringLiteral("n"), 1 } }));
            const DocumentReference comment = wait(
                admin.collection(post + QStringLiteral("/answers")).add(commentBy(QStringLiteral("bob"))));
            // Reply paths are kept in order, so `replies[i]` belongs to post p`i`.
            replies.append(
                wait(comment.collection(QStringLiteral("responses")).add(commentBy(QStringLiteral("bob"))))
                    .path());
        }
        // Approved poems with no likes, to be liked and deleted concurrently below.
        for (int i = 0; i < kPoems; ++i)
            wait(admin.doc(QStringLiteral("poems/m%1").arg(i))
                     .set({ { QStringLiteral("title"), QStringLiteral("T") },
                         { QStringLiteral("isApproved"), true }, { QStringLiteral("likes"), 0 } }));

        // The answering coroutines write as bob through `other`, so they go through the access
        // rule.
        signIn(QStringLiteral("bob"));
        std::vector<QCoro::Task<int>> answering;
        std::vector<QCoro::Task<QString>> calls;
        std::vector<QCoro::Task<void>> poemDeletions;
        // A caller with the admin role claim, used only for the poem removals through the rule.
        CallerIdentity moderator = user(QStringLiteral("mod"));
        moderator.claims.insert(QStringLiteral("role"), QStringLiteral("admin"));
        // The last post is kept: answers to it count on.
        for (int i = 0; i < kPosts; ++i) {
            const QString post = posts + QStringLiteral("p%1").arg(i);
            answering.push_back(commentUntilRefused(other, post, commentBy(QStringLiteral("bob")), 30));
            calls.push_back(callAs(user(QStringLiteral("alice")), QStringLiteral("deletePost"),
                { { QStringLiteral("postId"), QStringLiteral("p%1").arg(i) } }));
        }
        for (int i = 0; i < kPoems; ++i) {
            const QVariantMap poem { { QStringLiteral("poemId"), QStringLiteral("m%1").arg(i) } };
            // For each poem, three likes are started, then its removal, then three more likes, so
            // likes land on both sides of the deletion.
            for (int u = 0; u < 3; ++u)
                calls.push_back(callAs(
                    user(QStringLiteral("liker%1").arg(u)), QStringLiteral("onIncrementPoemLikes"), poem));
            // The moderator is the provider's caller while each removal is started.
            identity_.caller = moderator;
            poemDeletions.push_back(other.doc(QStringLiteral("poems/m%1").arg(i)).remove());
            for (int u = 3; u < 6; ++u)
                calls.push_back(callAs(
                    user(QStringLiteral("liker%1").arg(u)), QStringLiteral("onIncrementPoemLikes"), poem));
        }
        // Bob is restored before the reader of the kept post starts.
        signIn(QStringLiteral("bob"));
        // The kept post p12 is never deleted, so all 3 of these answers are written.
        answering.push_back(commentUntilRefused(
            other, posts + QStringLiteral("p%1").arg(kPosts), commentBy(QStringLiteral("bob")), 3));
        // Every task was already started, so awaiting them in list order does not serialise them.
        for (QCoro::Task<int> &task : answering)
            wait(std::move(task));
        for (QCoro::Task<QString> &task : calls) {
            const QString code = wait(std::move(task));
            // A like that came after its poem's deletion finds no poem.
            QVERIFY2(code.isEmpty() || code == QLatin1String("not-found"), qPrintable(code));
        }
        for (QCoro::Task<void> &task : poemDeletions)
            wait(std::move(task));
        // The triggers of both instances are drained before anything is counted.
        wait(waitForTriggers(store_));
        wait(waitForTriggers(other));

        // For each deleted post, nothing survives: not the post, its answers or likes, nor the
        // reply under its seeded answer.
        for (int i = 0; i < kPosts; ++i) {
            const QString post = posts + QStringLiteral("p%1").arg(i);
            QVERIFY(!wait(admin.doc(post).get()).exists());
            QCOMPARE(wait(admin.collection(post + QStringLiteral("/answers")).count()), 0);
            QCOMPARE(wait(admin.collection(post + QStringLiteral("/likes")).count()), 0);
            QVERIFY(!wait(admin.doc(replies.at(i)).get()).exists());
        }
        for (int i = 0; i < kPoems; ++i) {
            const QString poem = QStringLiteral("poems/m%1").arg(i);
            QVERIFY(!wait(admin.doc(poem).get()).exists());
            QCOMPARE(wait(admin.collection(poem + QStringLiteral("/likes")).count()), 0);
        }
        // Bob's count is his answers that are left: those under the kept post.
        const QString kept = posts + QStringLiteral("p%1").arg(kPosts);
        // One seeded answer plus the three written during the race gives 4.
        const qint64 left = wait(admin.collection(kept + QStringLiteral("/answers")).count());
        QCOMPARE(left, 4);
        QCOMPARE(counter(store_, kept, QStringLiteral("nbComments")), left);
        // Bob's total also counts the one seeded reply under the kept post: 4 + 1 = 5.
        QCOMPARE(counter(store_, QStringLiteral("users/bob@x.org"), QStringLiteral("nbComments")), left + 1);
        // Alice had 13 posts, 12 were deleted, and 1 remains.
        QCOMPARE(counter(store_, QStringLiteral("users/alice@x.org"), QStringLiteral("nbQuestions")), 1);
    }

    // A store whose triggers hold handles of it (so that it is never freed) stops its threads when it
    // closes: none runs on when the process ends.
    void closingTheStoreEndsItsThreads()
    {
        // A second instance with its own triggers. It stays held in this scope until the end of
        // the case.
        const FirebaseFirestore other = test_->openAnother();
        installCommunityTriggers(other);
        signIn(QStringLiteral("alice"));
        wait(store_.collection(QStringLiteral("questions/chechen/hattarsh")).add(aliceQuestion()));
        wait(waitForTriggers(store_));
        // After a trigger has run, at least one store thread exists.
        QVERIFY(storeThreads() > 0);
        store_ = {};
        test_.reset();
        // Polls until no store thread is left, even though `other` is still held here. Closing the
        // test store therefore has to end that instance's threads too.
        QTRY_COMPARE(storeThreads(), 0);
    }

    // A question is announced on the forum's topic only: no path segment chooses where it goes, even
    // for a question stored elsewhere by backend code.
    // Questions written together are covered by the newest one's time, which never moves back (a
    // later time another process wrote meanwhile stays).
    void newestQuestionTimeCoversQuestionsWrittenTogether()
    {
        // Alice writes 20 questions, all started before any is awaited, so their triggers run
        // close together.
        signIn(QStringLiteral("alice"));
        const CollectionReference posts = store_.collection(QStringLiteral("questions/chechen/hattarsh"));
        const QVariantMap question = aliceQuestion();
        std::vector<QCoro::Task<DocumentReference>> adding;
        for (int i = 0; i < 20; ++i)
            adding.push_back(posts.add(question));
        QDateTime newest;
        for (QCoro::Task<DocumentReference> &task : adding) {
            const DocumentReference post = wait(std::move(task));
            // The newest time is taken from each stored `createdAt`, since the server timestamps
            // are only known after the write.
            newest = std::max(newest, wait(post.get()).get(QStringLiteral("createdAt")).toDateTime());
        }
        wait(waitForTriggers(store_));
        const DocumentReference latest = store_.admin().doc(QStringLiteral("lastlyAddedQuestions/chechen"));
        QCOMPARE(wait(latest.get()).get(QStringLiteral("timestamp")).toDateTime(), newest);
        // All 20 questions count, although they were written together.
        QCOMPARE(counter(store_, QStringLiteral("users/alice@x.org"), QStringLiteral("nbQuestions")), 20);

        // A time one hour after the newest question stands in the document as if another process
        // had written it.
        const QDateTime later = newest.addSecs(3600);
        wait(latest.set({ { QStringLiteral("timestamp"), later } }));
        // This question's server time is earlier than `later`, so the stored time must not be
        // replaced.
        wait(posts.add(question));
        wait(waitForTriggers(store_));
        QCOMPARE(wait(latest.get()).get(QStringLiteral("timestamp")).toDateTime(), later);
    }

    // Two instances on one database, as two server instances have it, bring the time up at once: the
    // document is held by a third session, so the newest question's write queues first and an older
    // one's behind it. Released, the older write must not move the time back.
    void newestQuestionTimeHoldsAcrossInstances()
    {
        // This case needs a second instance that really writes at the same time, which only the
        // Postgres engine gives.
        if (!norvind::testing::TestStore::isPostgres())
            QSKIP("one store instance per database file in a process; its writes take turns whole");
        const FirebaseFirestore other = test_->openAnother();
        installCommunityTriggers(other);
        const CollectionReference here
            = store_.admin().collection(QStringLiteral("questions/chechen/hattarsh"));
        // The same collection, reached through the other instance's admin handle.
        const CollectionReference there = other.admin().collection(here.path());
        const DocumentReference latest = store_.admin().doc(QStringLiteral("lastlyAddedQuestions/chechen"));
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        // A known starting time; both questions below are later than it.
        wait(latest.set({ { QStringLiteral("timestamp"), start } }));

        // Two raw sessions beside the stores. `holder` keeps the lock, and `watcher` counts
        // sessions of this database that are waiting on a lock.
        norvind::docstore::postgres::Connection holder(test_->conninfo());
        norvind::docstore::postgres::Connection watcher(test_->conninfo());
        const auto waiting = [&watcher] {
            return watcher
                .exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                      "AND wait_event_type = 'Lock'")
                .int64(0, 0);
        };
        // `holder` opens a transaction and locks the row of the newest-time document, so every
        // trigger update to it blocks until the commit.
        holder.execScript("BEGIN");
        holder.exec("SELECT 1 FROM documents WHERE path = $1 FOR UPDATE", { latest.path() });
        const QDateTime newest = start.addSecs(60);
        // The add returns before its trigger's update of the newest time, which then queues on the
        // lock. Waiting for one waiter puts the newer time (+60 s) first in line.
        wait(there.add({ { QStringLiteral("createdAt"), newest } }));
        QVERIFY(QTest::qWaitFor([&] { return waiting() == 1; }, 30000));
        // The older question's update (+30 s) queues second, behind the newer one.
        wait(here.add({ { QStringLiteral("createdAt"), start.addSecs(30) } }));
        QVERIFY(QTest::qWaitFor([&] { return waiting() == 2; }, 30000));
        // The commit releases the lock. The queued writes run in order, and the later older one
        // must leave +60 s in place.
        holder.execScript("COMMIT");
        wait(waitForTriggers(other));
        wait(waitForTriggers(store_));
        QCOMPARE(wait(latest.get()).get(QStringLiteral("timestamp")).toDateTime(), newest);
    }

    void questionsAreAnnouncedOnTheForumTopicOnly()
    {
        // Subscribed to the forum topic and to two other topic names, which are then used as
        // language segments below.
        FirebaseMessaging messaging(store_);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        for (const QString &topic : { QStringLiteral("chechen"), QStringLiteral("newPoemAddedNotification"),
                 QStringLiteral("dailyAlar") })
            wait(messaging.subscribeToTopic(topic));
        const QVariantMap question { { QStringLiteral("author"), QStringLiteral("alice") },
            { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
            { QStringLiteral("content"), QStringLiteral("Question?") },
            { QStringLiteral("authorEmail"), QStringLiteral("alice@x.org") } };
        // Questions stored under path segments equal to other topic names must not be announced on
        // those topics.
        for (const QString &language :
            { QStringLiteral("newPoemAddedNotification"), QStringLiteral("dailyAlar") })
            wait(store_.admin().doc(QStringLiteral("questions/%1/hattarsh/q").arg(language)).set(question));
        wait(store_.admin().doc(QStringLiteral("questions/chechen/hattarsh/forum")).set(question));
        wait(waitForTriggers(store_));
        // After the first delivery, a short pause gives any second message time to arrive before
        // the count is checked again.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kDeliveryTimeoutMs);
        QTest::qWait(100);
        QCOMPARE(received.size(), 1);
        const RemoteMessage message = received.first().first().value<RemoteMessage>();
        // The single message comes from the forum topic and names the question stored under it.
        QCOMPARE(message.from, QStringLiteral("/topics/chechen"));
        QCOMPARE(message.data.value(QStringLiteral("questionId")).toString(), QStringLiteral("forum"));
    }

    void approvedPoemsCountAndAreAnnounced()
    {
        FirebaseMessaging messaging(store_);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        wait(messaging.subscribeToTopic(QStringLiteral("newPoemAddedNotification")));
        const DocumentReference poem = store_.admin().doc(QStringLiteral("poems/p1"));
        // An unapproved poem counts nothing for its author and is not announced.
        wait(poem.set({ { QStringLiteral("title"), QStringLiteral("Lam") },
            { QStringLiteral("authorEmail"), QStringLiteral("alice@x.org") },
            { QStringLiteral("isApproved"), false } }));
        wait(waitForTriggers(store_));
        QCOMPARE(counter(store_, QStringLiteral("users/alice@x.org"), QStringLiteral("nbPoems")), 0);
        // Approval raises the author's `nbPoems` to 1 and sends one announcement on the poems
        // topic, checked by its type value.
        wait(poem.update({ { QStringLiteral("isApproved"), true } }));
        wait(waitForTriggers(store_));
        QCOMPARE(counter(store_, QStringLiteral("users/alice@x.org"), QStringLiteral("nbPoems")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kDeliveryTimeoutMs);
        QCOMPARE(
            received.first().first().value<RemoteMessage>().data.value(QStringLiteral("type")).toString(),
            QStringLiteral("1"));
        // Removing the approved poem brings the count back to 0.
        wait(poem.remove());
        wait(waitForTriggers(store_));
        QCOMPARE(counter(store_, QStringLiteral("users/alice@x.org"), QStringLiteral("nbPoems")), 0);
    }

    void acceptedCleaningIsToldToItsAuthorAlone()
    {
        FirebaseMessaging messaging(store_);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        // Each user's own topic is derived from the address; alice's and bob's are both
        // subscribed, so a message to the wrong user would show up here too.
        const QString alice = userTopic(QStringLiteral("alice@x.org"));
        for (const QString &topic : { alice, userTopic(QStringLiteral("bob@x.org")) })
            wait(messaging.subscribeToTopic(topic));
        // A leading space and different letter case in the address give the same topic.
        QCOMPARE(userTopic(QStringLiteral(" Alice@X.org")), alice);

        const DocumentReference pair = store_.admin().doc(QStringLiteral("cleanings/c1"));
        // Written unreviewed, so no message is sent yet.
        wait(pair.set({ { QStringLiteral("russian"), QStringLiteral("спасибо") },
            { QStringLiteral("chechen"), QStringLiteral("баркалла") },
            { QStringLiteral("authorEmail"), QStringLiteral("alice@x.org") },
            { QStringLiteral("isReviewed"), false } }));
        wait(waitForTriggers(store_));
        // Accepting the pair sends one message on alice's topic only.
        wait(pair.update({ { QStringLiteral("isReviewed"), true } }));
        wait(waitForTriggers(store_));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kDeliveryTimeoutMs);
        const RemoteMessage told = received.first().first().value<RemoteMessage>();
        QCOMPARE(told.from, QStringLiteral("/topics/") + alice);
        // The title is a check mark followed by the `russian` value, and the body is the `chechen`
        // value.
        QCOMPARE(told.notification,
            std::optional<RemoteNotification>(
                { QString::fromUtf8("\u2713 спасибо"), QStringLiteral("баркалла") }));

        // Neither a later change nor the removal of the accepted pair tells anything more: the next
        // message on the topic is the one sent after them.
        wait(pair.update({ { QStringLiteral("chechen"), QStringLiteral("баркалла!") } }));
        wait(pair.remove());
        wait(waitForTriggers(store_));
        RemoteMessage after;
        after.notification = RemoteNotification { QStringLiteral("after"), QStringLiteral("after") };
        // A marker sent directly. If the later update or the removal had sent anything, it would
        // arrive before this marker as the second message.
        wait(sendToTopic(store_.admin(), alice, after));
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(1).first().value<RemoteMessage>().notification->title, QStringLiteral("after"));
    }

    void userDocumentIsMadeOnce()
    {
        // Made in `init`: a date-time `memberSince`, no premium, and counters at zero.
        const DocumentSnapshot made = wait(store_.admin().doc(QStringLiteral("users/alice@x.org")).get());
        QCOMPARE(made.get(QStringLiteral("memberSince")).typeId(), QMetaType::QDateTime);
        QCOMPARE(made.get(QStringLiteral("premium")).toBool(), false);
        QCOMPARE(made.get(QStringLiteral("nbComments")).toLongLong(), 0);
        // A changed counter, so that a second creation that overwrote the document would show up.
        wait(store_.admin()
                 .doc(QStringLiteral("users/alice@x.org"))
                 .update({ { QStringLiteral("nbPoems"), 3 } }));
        wait(createUserDocument(store_, user(QStringLiteral("alice"))));
        const DocumentSnapshot again = wait(store_.admin().doc(QStringLiteral("users/alice@x.org")).get());
        QCOMPARE(again.get(QStringLiteral("nbPoems")).toLongLong(), 3);
        // The second call leaves the counter and the original `memberSince` unchanged.
        QCOMPARE(again.get(QStringLiteral("memberSince")), made.get(QStringLiteral("memberSince")));
    }

    // The account hooks act on a verified address only, and deletion only on the deleted subject's
    // own document: an account whose token merely claims someone's address reaches nothing of theirs.
    void accountDeletionTakesOnlyTheSubjectsDocuments_data()
    {
        // `uid` is the deleting subject's uid; `verified` is whether its address is verified;
        // `deleted` is the expected outcome for both documents.
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<bool>("legacy"); // the document predates recorded owners
        QTest::addColumn<bool>("deleted");
        // Deletion is expected only in the rows where the subject is alice with a verified
        // address, whether or not the document records an owner.
        QTest::newRow("the owner") << "alice" << true << false << true;
        QTest::newRow("an unverified claim of the address") << "mallory" << false << false << false;
        QTest::newRow("another subject with the address") << "mallory" << true << false << false;
        QTest::newRow("the owner of a document without owner") << "alice" << true << true << true;
        QTest::newRow("an unverified claim of a document without owner")
            << "mallory" << false << true << false;
    }
    void accountDeletionTakesOnlyTheSubjectsDocuments()
    {
        QFETCH(QString, uid);
        QFETCH(bool, verified);
        QFETCH(bool, legacy);
        QFETCH(bool, deleted);
        const DocumentReference doc = store_.admin().doc(QStringLiteral("users/alice@x.org"));
        const DocumentReference favourites
            = store_.admin().doc(QStringLiteral("users/alice@x.org/favourites/poems"));
        // Removes the recorded owner field, leaving a document without one.
        if (legacy)
            wait(doc.update({ { QStringLiteral("uid"), FieldValue::deleteField() } }));
        // A document below the user's one, which must share its fate.
        wait(favourites.set({ { QStringLiteral("ids"), QStringList { QStringLiteral("p1") } } }));
        // The address is always alice's; only the uid and the verified flag vary by row.
        CallerIdentity subject { uid, QStringLiteral("alice@x.org"), verified, uid, {} };
        wait(deleteUserDocument(store_, subject));
        // The user document and the one below it are either both gone or both kept.
        QCOMPARE(!wait(doc.get()).exists(), deleted);
        QCOMPARE(!wait(favourites.get()).exists(), deleted);
    }

    // What alice wrote alone goes with her account, what bob answered stays without her name, her
    // likes leave the counts they raised, and every counter equals a recount.
    void accountDeletionDeletesWhatIsTheUsersAloneAndAnonymisesWhatOthersAnswered()
    {
        // Every document is written with the admin handle, and the triggers count the writes.
        const FirebaseFirestore admin = store_.admin();
        const QString posts = QStringLiteral("questions/chechen/hattarsh");
        // Fills the author fields from `by` and sets zero likes; `createdAt` is the server time
        // unless `extra` already sets one.
        const auto write = [&](const QString &path, const QString &by, QVariantMap extra = {}) {
            extra.insert(QStringLiteral("author"), by);
            extra.insert(QStringLiteral("authorEmail"), by + QStringLiteral("@x.org"));
            extra.insert(QStringLiteral("content"), QStringLiteral("text"));
            if (!extra.contains(QStringLiteral("createdAt")))
                extra.insert(QStringLiteral("createdAt"), FieldValue::serverTimestamp());
            extra.insert(QStringLiteral("likes"), 0);
            wait(admin.doc(path).set(extra));
        };
        // Writes the like document under the item and raises its `likes` field in a separate
        // update.
        const auto like = [&](const QString &item, const QString &uid) {
            wait(admin.doc(item + QStringLiteral("/likes/") + uid).set({ { QStringLiteral("likedAt"), 1 } }));
            wait(admin.doc(item).update({ { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } }));
        };
        // Alice's post with only her own answer and reply and one like by bob: all of it goes.
        const QString alone = posts + QStringLiteral("/alone");
        write(alone, QStringLiteral("alice"), { { QStringLiteral("token"), QStringLiteral("device-a") } });
        write(alone + QStringLiteral("/answers/own"), QStringLiteral("alice"));
        write(alone + QStringLiteral("/answers/own/responses/r"), QStringLiteral("alice"));
        like(alone, QStringLiteral("bob"));
        // Alice's post answered by bob: it stays, without her name, and bob's answer stays with
        // it.
        const QString answered = posts + QStringLiteral("/answered");
        write(answered, QStringLiteral("alice"), { { QStringLiteral("token"), QStringLiteral("device-a") } });
        write(answered + QStringLiteral("/answers/b"), QStringLiteral("bob"));
        // Bob's post, with alice's lone answer (which goes) and her answer `talked`, which bob
        // replied to (which stays).
        const QString bobs = posts + QStringLiteral("/bobs");
        write(bobs, QStringLiteral("bob"));
        write(bobs + QStringLiteral("/answers/lone"), QStringLiteral("alice"));
        write(bobs + QStringLiteral("/answers/talked"), QStringLiteral("alice"),
            { { QStringLiteral("authorDeviceToken"), QStringLiteral("device-a") } });
        // Bob's answer has the same millisecond as hers ("his" lists before "mine"), her last reply one
        // later.
        const QDateTime talkedAt = QDateTime::currentDateTimeUtc();
        // The expectations keep her reply at the same millisecond as bob's and remove the one
        // written after it.
        write(bobs + QStringLiteral("/answers/talked/responses/mine"), QStringLiteral("alice"),
            { { QStringLiteral("createdAt"), talkedAt } });
        write(bobs + QStringLiteral("/answers/talked/responses/his"), QStringLiteral("bob"),
            { { QStringLiteral("responseToEmail"), QStringLiteral("alice@x.org") },
                { QStringLiteral("createdAt"), talkedAt } });
        write(bobs + QStringLiteral("/answers/talked/responses/last"), QStringLiteral("alice"),
            { { QStringLiteral("createdAt"), talkedAt.addMSecs(1) } });
        // Bob's post ends with `likes` 1: alice's like is removed and bob's remains.
        like(bobs, QStringLiteral("alice"));
        like(bobs, QStringLiteral("bob"));
        // Two poems by alice, one pending and one approved, each with a media link and a like by
        // bob; both go.
        for (const QString &id : { QStringLiteral("pending"), QStringLiteral("approved") }) {
            wait(admin.doc(QStringLiteral("poems/") + id)
                     .set({ { QStringLiteral("title"), id },
                         { QStringLiteral("authorEmail"), QStringLiteral("alice@x.org") },
                         { QStringLiteral("isApproved"), id == QLatin1String("approved") },
                         { QStringLiteral("mediaLink"), QStringLiteral("https://example.org/") + id },
                         { QStringLiteral("likes"), 0 } }));
            like(QStringLiteral("poems/") + id, QStringLiteral("bob"));
        }
        // Bob's approved poem, liked by alice; it stays, and its count falls to 0.
        wait(admin.doc(QStringLiteral("poems/bobs"))
                 .set({ { QStringLiteral("title"), QStringLiteral("b") },
                     { QStringLiteral("authorEmail"), QStringLiteral("bob@x.org") },
                     { QStringLiteral("isApproved"), true }, { QStringLiteral("likes"), 0 } }));
        like(QStringLiteral("poems/bobs"), QStringLiteral("alice"));
        // One cleaning and one report in each report collection per user; only alice's are
        // removed.
        for (const QString &by : { QStringLiteral("alice"), QStringLiteral("bob") }) {
            wait(admin.doc(QStringLiteral("cleanings/") + by)
                     .set({ { QStringLiteral("authorEmail"), by + QStringLiteral("@x.org") } }));
            wait(admin.doc(QStringLiteral("reports/forum/reports/") + by)
                     .set({ { QStringLiteral("authorEmail"), by + QStringLiteral("@x.org") } }));
            wait(admin.doc(QStringLiteral("reports/poems/reports/") + by)
                     .set({ { QStringLiteral("reporterEmail"), by + QStringLiteral("@x.org") } }));
        }
        wait(waitForTriggers(store_));
        // Bob's two comments are his answer on `answered` and his reply `his`. Both survive, so
        // the count is still 2 afterwards.
        QCOMPARE(counter(store_, QStringLiteral("users/bob@x.org"), QStringLiteral("nbComments")), 2);

        QStringList recordings;
        // The callback receives each media link to be removed, and the links are recorded.
        wait(deleteUserDocument(store_, user(QStringLiteral("alice")), [&](QUrl link) -> QCoro::Task<void> {
            recordings.append(link.toString());
            co_return;
        }));
        wait(waitForTriggers(store_));
        // Sorted because the order of the links is not fixed.
        recordings.sort();
        QCOMPARE(recordings, QStringList({ "https://example.org/approved", "https://example.org/pending" }));

        // Existence is checked through the admin handle, so the access rule hides nothing.
        const auto exists = [&](const QString &path) { return wait(admin.doc(path).get()).exists(); };
        for (const QString &gone : { alone, alone + QStringLiteral("/answers/own"),
                 alone + QStringLiteral("/answers/own/responses/r"), alone + QStringLiteral("/likes/bob"),
                 bobs + QStringLiteral("/answers/lone"), bobs + QStringLiteral("/likes/alice"),
                 bobs + QStringLiteral("/answers/talked/responses/last"), QStringLiteral("poems/pending"),
                 QStringLiteral("poems/approved"), QStringLiteral("poems/pending/likes/bob"),
                 QStringLiteral("poems/bobs/likes/alice"), QStringLiteral("cleanings/alice"),
                 QStringLiteral("reports/forum/reports/alice"), QStringLiteral("reports/poems/reports/alice"),
                 QStringLiteral("users/alice@x.org") })
            QVERIFY2(!exists(gone), qPrintable(gone));
        for (const QString &kept : { answered, answered + QStringLiteral("/answers/b"), bobs,
                 bobs + QStringLiteral("/answers/talked"),
                 bobs + QStringLiteral("/answers/talked/responses/mine"),
                 bobs + QStringLiteral("/answers/talked/responses/his"), bobs + QStringLiteral("/likes/bob"),
                 QStringLiteral("poems/bobs"), QStringLiteral("cleanings/bob"),
                 QStringLiteral("reports/forum/reports/bob"), QStringLiteral("reports/poems/reports/bob") })
            QVERIFY2(exists(kept), qPrintable(kept));
        // Nothing kept names her: no address, no name, no device.
        for (const QString &path : { answered, bobs + QStringLiteral("/answers/talked"),
                 bobs + QStringLiteral("/answers/talked/responses/mine"),
                 bobs + QStringLiteral("/answers/talked/responses/his") }) {
            const DocumentSnapshot doc = wait(admin.doc(path).get());
            // Every field of each kept document is checked: none may contain alice's name or
            // address, nor equal her device token.
            for (const QString &field : doc.data().keys())
                QVERIFY2(!doc.get(field).toString().contains(QStringLiteral("alice"))
                        && doc.get(field).toString() != QStringLiteral("device-a"),
                    qPrintable(path + QStringLiteral(": ") + field));
        }
        // The kept question shows the placeholder author instead.
        QCOMPARE(wait(admin.doc(answered).get()).get(QStringLiteral("author")).toString(),
            QStringLiteral("Deleted user"));
        // Counters equal a recount.
        QCOMPARE(counter(store_, bobs, QStringLiteral("likes")), 1);
        QCOMPARE(counter(store_, QStringLiteral("poems/bobs"), QStringLiteral("likes")), 0);
        // Bob's post keeps one answer (`talked`), and that answer keeps two replies (`mine` and
        // `his`).
        QCOMPARE(counter(store_, bobs, QStringLiteral("nbComments")), 1);
        QCOMPARE(counter(store_, bobs + QStringLiteral("/answers/talked"), QStringLiteral("nbReplies")), 2);
        QCOMPARE(counter(store_, QStringLiteral("users/bob@x.org"), QStringLiteral("nbComments")), 2);
        // Bob still has his 2 comments and 1 question.
        QCOMPARE(counter(store_, QStringLiteral("users/bob@x.org"), QStringLiteral("nbQuestions")), 1);
    }

    void unverifiedAddressGetsNoUserDocument()
    {
        // A caller whose address is not verified gets no user document.
        wait(createUserDocument(store_,
            CallerIdentity {
                QStringLiteral("m"), QStringLiteral("carol@x.org"), false, QStringLiteral("m"), {} }));
        QVERIFY(!wait(store_.admin().doc(QStringLiteral("users/carol@x.org")).get()).exists());
    }

    // A notification carries no NUL (it would cut the text where it is shown) and bounded texts, cut
    // between characters.
    void notificationsAreBounded()
    {
        // The question carries "a", 600 emoji and 800000 ASCII letters, far beyond any bound.
        FirebaseMessaging messaging(store_);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        wait(messaging.subscribeToTopic(QStringLiteral("chechen")));
        const QString emoji = QStringLiteral("\U0001F600");
        wait(store_.admin()
                 .doc(QStringLiteral("questions/chechen/hattarsh/long"))
                 .set({ { QStringLiteral("author"), QStringLiteral("Alice") },
                     { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
                     { QStringLiteral("content"),
                         QStringLiteral("a") + emoji.repeated(600) + QString(800000, QLatin1Char('x')) },
                     { QStringLiteral("authorEmail"), QStringLiteral("alice@x.org") } }));
        wait(waitForTriggers(store_));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kDeliveryTimeoutMs);
        // The title is the author name, which is already short.
        const RemoteNotification shown = *received.first().first().value<RemoteMessage>().notification;
        QCOMPARE(shown.title, QStringLiteral("Alice"));
        // A NUL (which some stores refuse to hold) never reaches a notification either.
        QCOMPARE(notificationOf(QStringLiteral("Al\u0000ice"), QStringLiteral("b\u0000")),
            (RemoteNotification { QStringLiteral("Alice"), QStringLiteral("b") }));
        // The body is 500 code points: "a", 498 emoji and the ellipsis (1 + 498 + 1). The cut
        // falls inside the emoji run, so no half of a surrogate pair remains.
        QCOMPARE(int(QStringView(shown.body).toUcs4().size()), 500);
        QVERIFY(shown.body.startsWith(QStringLiteral("a") + emoji));
        QVERIFY(shown.body.endsWith(emoji + QChar(u'\u2026')));
    }

    void installedBackendMakesTheUserAtSignIn()
    {
        // The installed daily selection keeps asking for the dictionary after this case (its first
        // look comes two seconds later): it must outlive the case.
        static FakeDictionary dictionary;
        installCommunityBackend(store_, [] { return &dictionary; });
        // A sign-in notification reaches the installed hook, which makes carol's user document.
        wait(notifyUserSignedIn(user(QStringLiteral("carol"))));
        QVERIFY(wait(store_.admin().doc(QStringLiteral("users/carol@x.org")).get()).exists());
        // Removes the sign-in hook installed here.
        clearSignInHooks();
    }

    void oneExpressionAndOneProverbADay()
    {
        // A fresh copy of the tables for this case.
        FakeDictionary dictionary = dailyDictionary();
        FirebaseMessaging messaging(store_);
        QSignalSpy received(&messaging, &FirebaseMessaging::messageReceived);
        // Only the proverb topic is subscribed, so the one message checked below is the proverb's.
        wait(messaging.subscribeToTopic(QStringLiteral("dailyKicFr")));

        const QDate today(2026, 12, 14);
        // The first call for a day chooses and returns true; a second call for the same day
        // returns false.
        QVERIFY(wait(chooseDailyNotifications(store_, &dictionary, today)));
        QVERIFY(!wait(chooseDailyNotifications(store_, &dictionary, today))); // chosen once a day

        // Read as bob through the access rule, so signed-in users can read the day's documents.
        signIn(QStringLiteral("bob"));
        const QuerySnapshot daily = wait(store_.collection(QStringLiteral("dailyNotifications")).get());
        // Exactly two documents: one expression and one proverb.
        QCOMPARE(daily.size(), 2);
        const DocumentSnapshot expression
            = wait(store_.doc(QStringLiteral("dailyNotifications/expression")).get());
        QCOMPARE(expression.get(QStringLiteral("id")).toLongLong(), 4); // the only one with a translation
        QCOMPARE(expression.get(QStringLiteral("word")).toString(), QStringLiteral("Салам"));
        QCOMPARE(expression.get(QStringLiteral("translation_en")).toString(), QStringLiteral("Hello"));
        // The chosen row has no `example` column, and the document stores a null for it.
        QVERIFY(expression.get(QStringLiteral("example")).isNull());
        const DocumentSnapshot proverb = wait(store_.doc(QStringLiteral("dailyNotifications/proverb")).get());
        // The proverb row's columns come out as `title` (from the proverb) and `content` (from its
        // Russian translation).
        QVERIFY(!proverb.contains(QStringLiteral("translation")));
        QCOMPARE(proverb.get(QStringLiteral("title")).toString(), QStringLiteral("Кица"));
        QCOMPARE(proverb.get(QStringLiteral("content")).toString(), QStringLiteral("Пословица"));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kDeliveryTimeoutMs);
        // The announcement's body is the row's French translation.
        QCOMPARE(
            received.first().first().value<RemoteMessage>().notification->body, QStringLiteral("Proverbe"));

        // A new day is open again and is chosen.
        QVERIFY(wait(chooseDailyNotifications(store_, &dictionary, today.addDays(1))));
        // No dictionary yet: nothing is chosen and the day stays open.
        QVERIFY(!wait(chooseDailyNotifications(store_, nullptr, today.addDays(2))));
        QVERIFY(wait(chooseDailyNotifications(store_, &dictionary, today.addDays(2))));
    }

    void theDayAndItsAnnouncementsAreWrittenTogether()
    {
        // A store that refuses the announcements (as a process killed between the day's documents
        // and its messages would leave it): nothing of the day is written and it stays open.
        FakeDictionary dictionary = dailyDictionary();
        bool refuse = true;
        // A trigger that throws for every write to the message collection while `refuse` is set.
        addTransactionTrigger(store_, QStringLiteral("__messages__/{id}"),
            [&refuse](const WriteEvent &) -> QList<WriteRequest> {
                if (refuse)
                    throw FirebaseException(QStringLiteral("unavailable"), QStringLiteral("gone"));
                return {};
            });
        const QDate day(2026, 12, 28);
        // The failure reaches the caller as FirebaseException.
        QVERIFY_THROWS_EXCEPTION(FirebaseException, wait(chooseDailyNotifications(store_, &dictionary, day)));
        // Nothing was written: no day marker, no daily documents, no messages. All of the day's
        // writes commit together or not at all.
        QCOMPARE(wait(store_.admin().collection(QStringLiteral("__backend__")).count()), 0);
        QCOMPARE(wait(store_.admin().collection(QStringLiteral("dailyNotifications")).count()), 0);
        QCOMPARE(wait(store_.admin().collection(QStringLiteral("__messages__")).count()), 0);

        // The same day can then be chosen: 2 daily documents and 6 messages.
        refuse = false;
        QVERIFY(wait(chooseDailyNotifications(store_, &dictionary, day)));
        QCOMPARE(wait(store_.admin().collection(QStringLiteral("dailyNotifications")).count()), 2);
        QCOMPARE(wait(store_.admin().collection(QStringLiteral("__messages__")).count()), 6);
    }

    void theDayIsChosenOnceByRacingInstances()
    {
        // Two store instances on one database, as two server instances have it, each choosing the
        // same days at the same moment: one chooser a day, six announcements a day.
        FakeDictionary first = dailyDictionary();
        FakeDictionary second = dailyDictionary();
        const FirebaseFirestore other = test_->openAnother();
        const QDate start(2026, 12, 20);
        constexpr int kDays = 5;
        for (int day = 0; day < kDays; ++day) {
            // Both choosers for a day are started before either is awaited.
            QCoro::Task<bool> here = chooseDailyNotifications(store_, &first, start.addDays(day));
            QCoro::Task<bool> there = chooseDailyNotifications(other, &second, start.addDays(day));
            const bool choseHere = wait(std::move(here));
            const bool choseThere = wait(std::move(there));
            // Exactly one of the two returns true each day.
            QVERIFY2(choseHere != choseThere, qPrintable(QStringLiteral("day %1").arg(day)));
        }
        // Six messages and one day marker per day, with no duplicates from the loser.
        QCOMPARE(wait(store_.admin().collection(QStringLiteral("__messages__")).count()), 6 * kDays);
        QCOMPARE(wait(store_.admin().collection(QStringLiteral("__backend__")).count()), kDays);
    }
};

// A main without a GUI, with a core application whose event loop runs the coroutines and the QTRY
// polls.
QTEST_GUILESS_MAIN(CommunityTriggersTest)
#include "community_triggers_test.moc"
