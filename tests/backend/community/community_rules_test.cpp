// The community's access rules installed in a real store (on each engine: tests/support/test_store.h),
// exercised by allowed and refused callers: anonymous, two users and an administrator.
#include "support/fixed_identity.h"
#include "support/test_store.h"
#include "support/wait_task.h"
#include <community/community_rules.h>

#include <firebase/firestore.h>
#include <firebase/store_hooks.h>

#include <QTest>

#include <functional>

using namespace norvind::firebase;
using norvind::backend::community::communityAccessRule;
using norvind::backend::community::kPlaceholderEmail;
using norvind::testing::errorCode;
using norvind::testing::FixedIdentity;
using norvind::testing::wait;

namespace {

const QString kAlice = QStringLiteral("alice@x.org");
const QString kBob = QStringLiteral("bob@x.org");
// This is the post the test function writes as a fixture. Rows that act on an existing post, its
// comment c1 or its likes use this path.
const QString kPost = QStringLiteral("questions/chechen/hattarsh/p1");

std::optional<CallerIdentity> callerNamed(const QString &who)
{
    if (who == QLatin1String("anonymous"))
        return std::nullopt;
    CallerIdentity c;
    c.uid = who;
    c.email = who == QLatin1String("admin") ? QStringLiteral("admin@x.org") : who + QStringLiteral("@x.org");
    c.emailVerified = true;
    if (who == QLatin1String("unverified")) {
        // Another account whose unverified address is Alice's.
        c.email = kAlice;
        c.emailVerified = false;
    }
    // The nameless caller has an empty display name, which is the case the author-name rows use
    // for a user without a profile name.
    c.displayName = who == QLatin1String("nameless") ? QString() : who;
    c.claims.insert(QStringLiteral("role"),
        who == QLatin1String("admin") ? QStringLiteral("admin") : QStringLiteral("user"));
    return c;
}

// The profile name of the test callers: the address's local part.
QString nameOf(const QString &email)
{
    return email.section(QLatin1Char('@'), 0, 0);
}

// A post the rules accept from the owner of email. author matches nameOf(email), createdAt is the
// store's timestamp, likes and nbComments start at 0, and token is null. Refused variants change
// one field with with().
QVariantMap post(const QString &email)
{
    return { { QStringLiteral("author"), nameOf(email) },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
        { QStringLiteral("content"), QStringLiteral("How do you say it?") },
        { QStringLiteral("nbComments"), 0 }, { QStringLiteral("language"), QStringLiteral("chechen") },
        { QStringLiteral("authorEmail"), email }, { QStringLiteral("token"), QVariant::fromValue(nullptr) },
        { QStringLiteral("likes"), 0 } };
}

// The body of a comment, and of a reply once responseToEmail is added. likes starts at 0 and
// createdAt is the store's timestamp.
QVariantMap comment(const QString &email)
{
    return { { QStringLiteral("author"), nameOf(email) },
        { QStringLiteral("content"), QStringLiteral("Like this") }, { QStringLiteral("authorEmail"), email },
        { QStringLiteral("createdAt"), FieldValue::serverTimestamp() },
        { QStringLiteral("authorDeviceToken"), QVariant::fromValue(nullptr) },
        { QStringLiteral("likes"), 0 } };
}

// A forum report about question p1 that names neither a comment nor a parent. The naming helper in
// the data function fills commentId and parentId. Its date comes from the client clock when the
// map is built.
QVariantMap report(const QString &email)
{
    return { { QStringLiteral("commentId"), QVariant::fromValue(nullptr) },
        { QStringLiteral("parentId"), QVariant::fromValue(nullptr) },
        { QStringLiteral("questionId"), QStringLiteral("p1") },
        { QStringLiteral("language"), QStringLiteral("chechen") },
        { QStringLiteral("content"), QStringLiteral("rude") }, { QStringLiteral("authorEmail"), email },
        { QStringLiteral("date"), QDateTime::currentDateTimeUtc() }, { QStringLiteral("isReviewed"), false },
        { QStringLiteral("deviceToken"), QVariant::fromValue(nullptr) } };
}

// A poem submission. approved separates the two fixtures, poems/ok and poems/pending, and also
// drives the refused submitted-approved row. date is the client clock at build time.
QVariantMap poem(const QString &email, bool approved)
{
    return { { QStringLiteral("mediaLink"), QVariant::fromValue(nullptr) },
        { QStringLiteral("author"), QStringLiteral("Poet") },
        { QStringLiteral("title"), QStringLiteral("Title") }, { QStringLiteral("socialLink"), QString() },
        { QStringLiteral("isApproved"), approved },
        { QStringLiteral("reader"), QVariant::fromValue(nullptr) },
        { QStringLiteral("publisherName"), nameOf(email) },
        { QStringLiteral("poemContent"), QStringLiteral("line\\nline") },
        { QStringLiteral("authorEmail"), email },
        { QStringLiteral("deviceToken"), QVariant::fromValue(nullptr) }, { QStringLiteral("likes"), 0 },
        { QStringLiteral("category"), QVariant::fromValue(nullptr) },
        { QStringLiteral("date"), QDateTime::currentDateTimeUtc() } };
}

// A proposed cleaning with short texts, so the length rows can replace one field and land just
// inside or just outside the bound.
QVariantMap cleaning(const QString &email, bool reviewed)
{
    return { { QStringLiteral("russian"), QStringLiteral("слово") },
        { QStringLiteral("isReviewed"), reviewed }, { QStringLiteral("chechen"), QStringLiteral("дош") },
        { QStringLiteral("authorEmail"), email },
        { QStringLiteral("deviceToken"), QVariant::fromValue(nullptr) },
        { QStringLiteral("date"), FieldValue::serverTimestamp() } };
}

// map is taken by value, so the builder's result stays untouched. The returned copy has key set,
// replacing any value already there.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    map.insert(key, value);
    return map;
}

// A text of n characters; an emoji (two UTF-16 units) counts as one.
QString text(qsizetype n, const QString &character = QStringLiteral("a"))
{
    // Repeats character n times. text(3) is aaa, and text(2, kEmoji) is four UTF-16 units but two
    // characters, which the boundary rows depend on.
    return character.repeated(n);
}
// A character outside the Basic Multilingual Plane, stored as a surrogate pair. Rows use it to
// tell UTF-16 length from character count apart.
const QString kEmoji = QStringLiteral("\U0001F600");

using Operation = std::function<void(const FirebaseFirestore &)>;

// A function-local static that the data function fills. The test function then looks up the
// current row's operation by its data tag.
QHash<QString, Operation> &operations()
{
    static QHash<QString, Operation> ops;
    return ops;
}

// The row name is both the QTest data tag and the key in operations(). A repeated name would
// replace the earlier operation under that key, so each row needs a distinct name.
void addRow(const char *name, const char *who, bool allowed, Operation op)
{
    operations().insert(QString::fromLatin1(name), std::move(op));
    QTest::newRow(name) << QString::fromLatin1(who) << allowed;
}

} // namespace

class CommunityRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a caller with whether the rules should let its operation through. Operations
    // act on the fixtures the test function writes first: kPost, its comment c1, forum report r1,
    // poems pending and ok, cleaning pending, and Alice's user document.
    void callersAreAllowedOrRefused_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("allowed");
        using S = const FirebaseFirestore &;
        // hattarsh is the collection that holds kPost, and answers holds the comments of kPost.
        const auto hattarsh = [](S s) { return s.collection(QStringLiteral("questions/chechen/hattarsh")); };
        const auto answers = [](S s) { return s.collection(kPost + QStringLiteral("/answers")); };

        addRow("post by its author", "alice", true, [=](S s) { wait(hattarsh(s).add(post(kAlice))); });
        addRow("post naming another author", "alice", false, [=](S s) { wait(hattarsh(s).add(post(kBob))); });
        // The builder sets likes to 0, so 3 here makes a new post arrive with likes already
        // counted.
        addRow("post with likes", "alice", false,
            [=](S s) { wait(hattarsh(s).add(with(post(kAlice), QStringLiteral("likes"), 3))); });
        addRow("post with a client time", "alice", false, [=](S s) {
            // A time of the client's choosing, not the store's.
            wait(hattarsh(s).add(with(
                post(kAlice), QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc().addSecs(-5))));
        });
        addRow("post with an extra field", "alice", false,
            [=](S s) { wait(hattarsh(s).add(with(post(kAlice), QStringLiteral("isPinned"), true))); });
        addRow("post while signed out", "anonymous", false,
            [=](S s) { wait(hattarsh(s).add(post(kPlaceholderEmail))); });
        // The administrator's role claim does not let a client delete a post either.
        addRow("post deleted by a client", "admin", false, [](S s) { wait(s.doc(kPost).remove()); });
        addRow("post read signed in", "bob", true,
            [=](S s) { wait(hattarsh(s).orderBy(QStringLiteral("createdAt"), true).limit(16).get()); });
        addRow("post read signed out", "anonymous", false, [=](S s) { wait(hattarsh(s).get()); });
        // Posts live under one language only; no other segment names a forum.
        for (const char *language : { "newPoemAddedNotification", "dailyAlar", "english" }) {
            // Each segment gets three refused rows: a post, a comment under p1 and a read. The
            // lambdas copy posts, and qPrintable's buffer lasts through each addRow call, long
            // enough to be copied into the key.
            const QString posts = QStringLiteral("questions/%1/hattarsh").arg(QLatin1String(language));
            addRow(qPrintable(QStringLiteral("post under %1").arg(posts)), "alice", false,
                [=](S s) { wait(s.collection(posts).add(post(kAlice))); });
            addRow(qPrintable(QStringLiteral("comment under %1").arg(posts)), "bob", false,
                [=](S s) { wait(s.collection(posts + QStringLiteral("/p1/answers")).add(comment(kBob))); });
            addRow(qPrintable(QStringLiteral("posts read under %1").arg(posts)), "bob", false,
                [=](S s) { wait(s.collection(posts).get()); });
        }
        addRow("comment by its author", "bob", true, [=](S s) { wait(answers(s).add(comment(kBob))); });
        // none names no fixture document, so the comment has no post to belong to.
        addRow("comment under a missing post", "bob", false, [](S s) {
            wait(s.collection(QStringLiteral("questions/chechen/hattarsh/none/answers")).add(comment(kBob)));
        });
        // c1 exists as a fixture but none does not. The same reply under c1 is the allowed row
        // further down.
        addRow("reply under a missing comment", "bob", false, [](S s) {
            wait(s.collection(kPost + QStringLiteral("/answers/none/responses"))
                     .add(with(comment(kBob), QStringLiteral("responseToEmail"), kAlice)));
        });
        // The comment builder has no nbReplies field. A comment that arrives already counting 2
        // replies is refused.
        addRow("comment with replies counted", "bob", false,
            [=](S s) { wait(answers(s).add(with(comment(kBob), QStringLiteral("nbReplies"), 2))); });
        addRow("comment naming another author", "bob", false,
            [=](S s) { wait(answers(s).add(comment(kAlice))); });
        addRow("reply by its author", "bob", true, [](S s) {
            wait(s.collection(kPost + QStringLiteral("/answers/c1/responses"))
                     .add(with(comment(kBob), QStringLiteral("responseToEmail"), kAlice)));
        });
        // c1 was written with Alice's address and the caller is Alice, yet changing its content is
        // still refused.
        addRow("comment edited", "alice", false, [](S s) {
            wait(s.doc(kPost + QStringLiteral("/answers/c1"))
                     .update({ { QStringLiteral("content"), QStringLiteral("x") } }));
        });
        addRow("forum report by the caller", "bob", true,
            [](S s) { wait(s.collection(QStringLiteral("reports/forum/reports")).add(report(kBob))); });
        const auto forumReports = [](S s) { return s.collection(QStringLiteral("reports/forum/reports")); };
        // Builds a report from Bob with commentId and parentId set. (c1, null) reports a comment
        // and (r1, c1) a reply. A parent without a comment, an empty comment id or a numeric one
        // is refused.
        const auto naming = [](const QVariant &commentId, const QVariant &parentId) {
            return with(with(report(kBob), QStringLiteral("commentId"), commentId),
                QStringLiteral("parentId"), parentId);
        };
        const QVariant none = QVariant::fromValue(nullptr);
        addRow("comment report", "bob", true, [=](S s) { wait(forumReports(s).add(naming("c1", none))); });
        addRow("reply report", "bob", true, [=](S s) { wait(forumReports(s).add(naming("r1", "c1"))); });
        addRow("report naming a parent only", "bob", false,
            [=](S s) { wait(forumReports(s).add(naming(none, "c1"))); });
        addRow("report naming an empty comment", "bob", false,
            [=](S s) { wait(forumReports(s).add(naming(QString(), none))); });
        addRow("report naming a comment by number", "bob", false,
            [=](S s) { wait(forumReports(s).add(naming(7, none))); });
        // Signed out, a forum report is accepted only when it carries kPlaceholderEmail. The next
        // row names Bob instead and is refused.
        addRow("forum report signed out", "anonymous", true, [](S s) {
            wait(s.collection(QStringLiteral("reports/forum/reports")).add(report(kPlaceholderEmail)));
        });
        addRow("forum report signed out naming a user", "anonymous", false,
            [](S s) { wait(s.collection(QStringLiteral("reports/forum/reports")).add(report(kBob))); });
        // r1 is a fixture report. No client may change it or, as the next row shows, list the
        // reports.
        addRow("report changed", "bob", false, [](S s) {
            wait(s.doc(QStringLiteral("reports/forum/reports/r1"))
                     .update({ { QStringLiteral("isReviewed"), true } }));
        });
        addRow("reports read", "bob", false,
            [](S s) { wait(s.collection(QStringLiteral("reports/forum/reports")).get()); });
        addRow("user report", "bob", true, [](S s) {
            wait(s.collection(QStringLiteral("reports/users/reports"))
                     .add({ { QStringLiteral("userEmail"), kAlice } }));
        });
        // A report about the fixture poem ok. reporterEmail must be the caller's own address.
        const auto poemReport = [](const QString &email) {
            return QVariantMap { { QStringLiteral("poemId"), QStringLiteral("ok") },
                { QStringLiteral("title"), QStringLiteral("Title") },
                { QStringLiteral("reporterEmail"), email } };
        };
        addRow("poem report by the caller", "bob", true,
            [=](S s) { wait(s.collection(QStringLiteral("reports/poems/reports")).add(poemReport(kBob))); });
        addRow("poem report naming another reporter", "bob", false, [=](S s) {
            wait(s.collection(QStringLiteral("reports/poems/reports")).add(poemReport(kAlice)));
        });
        // Unlike forum reports, a poem report made while signed out is refused even with
        // kPlaceholderEmail.
        addRow("poem report signed out", "anonymous", false, [=](S s) {
            wait(s.collection(QStringLiteral("reports/poems/reports")).add(poemReport(kPlaceholderEmail)));
        });
        addRow("poem reports read", "bob", false,
            [](S s) { wait(s.collection(QStringLiteral("reports/poems/reports")).get()); });
        addRow("poem submitted", "alice", true,
            [](S s) { wait(s.collection(QStringLiteral("poems")).add(poem(kAlice, false))); });
        // A client may submit only unapproved poems. Approval is the administrator's update,
        // tested further down.
        addRow("poem submitted approved", "alice", false,
            [](S s) { wait(s.collection(QStringLiteral("poems")).add(poem(kAlice, true))); });
        // poems/pending is the fixture with isApproved false, and poems/ok the one with true.
        addRow("pending poem read by a user", "alice", false,
            [](S s) { wait(s.doc(QStringLiteral("poems/pending")).get()); });
        addRow("pending poem read by an administrator", "admin", true,
            [](S s) { wait(s.doc(QStringLiteral("poems/pending")).get()); });
        addRow("approved poem read", "bob", true, [](S s) { wait(s.doc(QStringLiteral("poems/ok")).get()); });
        // A user's query filtered on isApproved false is refused, while an administrator may count
        // over the same filter.
        addRow("pending poems listed by a user", "bob", false, [](S s) {
            wait(s.collection(QStringLiteral("poems"))
                     .whereEqualTo(QStringLiteral("isApproved"), false)
                     .get());
        });
        addRow("approved poems listed", "bob", true, [](S s) {
            wait(s.collection(QStringLiteral("poems"))
                     .whereEqualTo(QStringLiteral("isApproved"), true)
                     .orderBy(QStringLiteral("date"), true)
                     .limit(14)
                     .get());
        });
        addRow("pending poems counted by an administrator", "admin", true, [](S s) {
            wait(s.collection(QStringLiteral("poems"))
                     .whereEqualTo(QStringLiteral("isApproved"), false)
                     .count());
        });
        addRow("poem accepted by a user", "alice", false, [](S s) {
            wait(s.doc(QStringLiteral("poems/pending")).update({ { QStringLiteral("isApproved"), true } }));
        });
        addRow("poem accepted by an administrator", "admin", true, [](S s) {
            wait(s.doc(QStringLiteral("poems/pending")).update({ { QStringLiteral("isApproved"), true } }));
        });
        // The administrator may approve and delete poems, but setting likes is refused even for
        // that role.
        addRow("poem likes changed by an administrator", "admin", false, [](S s) {
            wait(s.doc(QStringLiteral("poems/ok")).update({ { QStringLiteral("likes"), 100 } }));
        });
        addRow("poem deleted by a user", "alice", false,
            [](S s) { wait(s.doc(QStringLiteral("poems/pending")).remove()); });
        addRow("poem deleted by an administrator", "admin", true,
            [](S s) { wait(s.doc(QStringLiteral("poems/pending")).remove()); });
        addRow("cleaning proposed", "alice", true,
            [](S s) { wait(s.collection(QStringLiteral("cleanings")).add(cleaning(kAlice, false))); });
        addRow("cleaning proposed reviewed", "alice", false,
            [](S s) { wait(s.collection(QStringLiteral("cleanings")).add(cleaning(kAlice, true))); });
        addRow("unreviewed cleanings listed by a user", "bob", false, [](S s) {
            wait(s.collection(QStringLiteral("cleanings"))
                     .whereEqualTo(QStringLiteral("isReviewed"), false)
                     .get());
        });
        addRow("reviewed cleanings listed", "bob", true, [](S s) {
            wait(s.collection(QStringLiteral("cleanings"))
                     .whereEqualTo(QStringLiteral("isReviewed"), true)
                     .orderBy(QStringLiteral("date"), true)
                     .get());
        });
        addRow("cleaning reviewed by a user", "bob", false, [](S s) {
            wait(s.doc(QStringLiteral("cleanings/pending"))
                     .update({ { QStringLiteral("isReviewed"), true } }));
        });
        addRow("cleaning reviewed by an administrator", "admin", true, [](S s) {
            wait(s.doc(QStringLiteral("cleanings/pending"))
                     .update({ { QStringLiteral("isReviewed"), true } }));
        });
        addRow("cleaning deleted by a user", "bob", false,
            [](S s) { wait(s.doc(QStringLiteral("cleanings/pending")).remove()); });
        addRow("cleaning deleted by an administrator", "admin", true,
            [](S s) { wait(s.doc(QStringLiteral("cleanings/pending")).remove()); });
        // Alice's user document holds only nbPoems and memberSince from the fixture. Setting
        // username together with a lastChangeOfName of now is accepted.
        addRow("own name changed", "alice", true, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice)
                     .update({ { QStringLiteral("username"), QStringLiteral("Aliya") },
                         { QStringLiteral("lastChangeOfName"), QDateTime::currentDateTimeUtc() } }));
        });
        // The same change dated far in the future is refused.
        addRow("own name changed with a date far ahead", "alice", false, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice)
                     .update({ { QStringLiteral("username"), QStringLiteral("Aliya") },
                         { QStringLiteral("lastChangeOfName"),
                             QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC) } }));
        });
        addRow("another user's name changed", "bob", false, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice)
                     .update({ { QStringLiteral("username"), QStringLiteral("Bob") } }));
        });
        // nbPoems is a counter, and its owner cannot set it.
        addRow("own counter changed", "alice", false, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice).update({ { QStringLiteral("nbPoems"), 99 } }));
        });
        addRow("user read by another user", "bob", true,
            [](S s) { wait(s.doc(QStringLiteral("users/") + kAlice).get()); });
        addRow("user read signed out", "anonymous", false,
            [](S s) { wait(s.doc(QStringLiteral("users/") + kAlice).get()); });
        addRow("own favourites read", "alice", true, [](S s) {
            wait(s.collection(QStringLiteral("users/") + kAlice + QStringLiteral("/favourites")).get());
        });
        addRow("another user's favourites read", "bob", false, [](S s) {
            wait(s.collection(QStringLiteral("users/") + kAlice + QStringLiteral("/favourites")).get());
        });
        // Favourites can be read by their owner alone, and no client may write them.
        addRow("own favourites written", "alice", false, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice + QStringLiteral("/favourites/poems"))
                     .set({ { QStringLiteral("ids"), QStringList { QStringLiteral("x") } } }));
        });
        // An address counts only when the identity service verified it.
        addRow("post with an unverified address", "unverified", false,
            [=](S s) { wait(hattarsh(s).add(post(kAlice))); });
        // Each of these rows uses Alice's address, which matches the unverified caller's own
        // address, and each is refused.
        addRow("comment with an unverified address", "unverified", false,
            [=](S s) { wait(answers(s).add(comment(kAlice))); });
        addRow("forum report with an unverified address", "unverified", false,
            [](S s) { wait(s.collection(QStringLiteral("reports/forum/reports")).add(report(kAlice))); });
        addRow("poem submitted with an unverified address", "unverified", false,
            [](S s) { wait(s.collection(QStringLiteral("poems")).add(poem(kAlice, false))); });
        addRow("cleaning proposed with an unverified address", "unverified", false,
            [](S s) { wait(s.collection(QStringLiteral("cleanings")).add(cleaning(kAlice, false))); });
        // The unverified address equals the id of Alice's document, and the change is still
        // refused.
        addRow("name changed with an unverified address", "unverified", false, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice)
                     .update({ { QStringLiteral("username"), QStringLiteral("Mallory") } }));
        });
        addRow("favourites read with an unverified address", "unverified", false, [](S s) {
            wait(s.collection(QStringLiteral("users/") + kAlice + QStringLiteral("/favourites")).get());
        });
        // Signed-in users may read dailyNotifications and lastlyAddedQuestions. Writes to both are
        // refused, the administrator's included.
        addRow("daily documents read", "bob", true,
            [](S s) { wait(s.collection(QStringLiteral("dailyNotifications")).get()); });
        addRow("daily documents written", "admin", false, [](S s) {
            wait(s.doc(QStringLiteral("dailyNotifications/x")).set({ { QStringLiteral("a"), 1 } }));
        });
        addRow("newest question time read", "bob", true,
            [](S s) { wait(s.doc(QStringLiteral("lastlyAddedQuestions/chechen")).get()); });
        addRow("newest question time written", "bob", false, [](S s) {
            wait(s.doc(QStringLiteral("lastlyAddedQuestions/chechen"))
                     .set({ { QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc() } }));
        });
        // other is a collection the rules do not cover, so even the administrator is refused.
        addRow("unknown collection", "admin", false, [](S s) {
            wait(s.doc(QStringLiteral("other/x")).set({ { QStringLiteral("a"), 1 } }));
        });

        // Every text a client writes has a length; an emoji counts as one character.
        const auto cleanings = [](S s) { return s.collection(QStringLiteral("cleanings")); };
        // text(49) plus kEmoji is 51 UTF-16 units but 50 characters, and it is accepted. 51 plain
        // characters in the chechen field are refused.
        addRow("cleaning of 50 characters", "alice", true, [=](S s) {
            wait(cleanings(s).add(
                with(cleaning(kAlice, false), QStringLiteral("russian"), text(49) + kEmoji)));
        });
        addRow("cleaning of 51 characters", "alice", false, [=](S s) {
            wait(cleanings(s).add(with(cleaning(kAlice, false), QStringLiteral("chechen"), text(51))));
        });
        // 800000 characters, far past the same bound for the russian field.
        addRow("cleaning of 800 KB", "alice", false, [=](S s) {
            wait(cleanings(s).add(with(cleaning(kAlice, false), QStringLiteral("russian"), text(800000))));
        });
        // 5000 emoji and 5000 letters make 15000 UTF-16 units but 10000 characters, and the post
        // is accepted. 10001 plain characters are refused in the next row.
        addRow("post of 10000 characters", "alice", true, [=](S s) {
            wait(hattarsh(s).add(
                with(post(kAlice), QStringLiteral("content"), text(5000, kEmoji) + text(5000))));
        });
        addRow("post of 10001 characters", "alice", false,
            [=](S s) { wait(hattarsh(s).add(with(post(kAlice), QStringLiteral("content"), text(10001)))); });
        // Comment and reply bodies of 5001 characters are both refused.
        addRow("comment of 5001 characters", "bob", false,
            [=](S s) { wait(answers(s).add(with(comment(kBob), QStringLiteral("content"), text(5001)))); });
        addRow("reply of 5001 characters", "bob", false, [](S s) {
            wait(s.collection(kPost + QStringLiteral("/answers/c1/responses"))
                     .add(with(with(comment(kBob), QStringLiteral("responseToEmail"), kAlice),
                         QStringLiteral("content"), text(5001))));
        });
        addRow("forum report of 10001 characters", "bob", false, [=](S s) {
            wait(forumReports(s).add(with(report(kBob), QStringLiteral("content"), text(10001))));
        });
        // A userEmail of 321 characters is refused.
        addRow("user report of a 321-character address", "bob", false, [](S s) {
            wait(s.collection(QStringLiteral("reports/users/reports"))
                     .add({ { QStringLiteral("userEmail"), text(321) } }));
        });
        addRow("poem report with a title of 201 characters", "bob", false, [](S s) {
            wait(
                s.collection(QStringLiteral("reports/poems/reports"))
                    .add({ { QStringLiteral("poemId"), QStringLiteral("ok") },
                        { QStringLiteral("title"), text(201) }, { QStringLiteral("reporterEmail"), kBob } }));
        });
        const auto poems = [](S s) { return s.collection(QStringLiteral("poems")); };
        // One row each for title, author and reader at 201 characters. The lambdas capture key as
        // a pointer, which stays valid because string literals have static storage.
        for (const char *key : { "title", "author", "reader" })
            addRow(qPrintable(QStringLiteral("poem with a %1 of 201 characters").arg(QLatin1String(key))),
                "alice", false, [=](S s) {
                    wait(poems(s).add(with(poem(kAlice, false), QString::fromLatin1(key), text(201))));
                });
        // poemContent of 20001 characters is refused, and so is a socialLink of 2049 in the next
        // row.
        addRow("poem of 20001 characters", "alice", false, [=](S s) {
            wait(poems(s).add(with(poem(kAlice, false), QStringLiteral("poemContent"), text(20001))));
        });
        addRow("poem with a social link of 2049 characters", "alice", false, [=](S s) {
            wait(poems(s).add(with(poem(kAlice, false), QStringLiteral("socialLink"), text(2049))));
        });
        // 29 letters and an emoji make 30 characters and are accepted. 31 characters, and also 2,
        // are refused.
        addRow("name of 30 characters", "alice", true, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice)
                     .update({ { QStringLiteral("username"), text(29) + kEmoji } }));
        });
        addRow("name of 31 characters", "alice", false, [](S s) {
            wait(s.doc(QStringLiteral("users/") + kAlice)
                     .update({ { QStringLiteral("username"), text(31) } }));
        });
        addRow("name of 2 characters", "alice", false, [](S s) {
            wait(
                s.doc(QStringLiteral("users/") + kAlice).update({ { QStringLiteral("username"), text(2) } }));
        });

        // The author's name is the caller's own profile name (or the stand-in for none).
        addRow("post under another name", "alice", false, [=](S s) {
            // author must match the caller's display name. Another name is refused even though
            // authorEmail is the caller's own.
            wait(hattarsh(s).add(
                with(post(kAlice), QStringLiteral("author"), QStringLiteral("Norvind Administrator"))));
        });
        // A caller who has a display name may not post as Unknown. The nameless caller, in the
        // next row, may.
        addRow("post as Unknown by a named user", "alice", false, [=](S s) {
            wait(hattarsh(s).add(with(post(kAlice), QStringLiteral("author"), QStringLiteral("Unknown"))));
        });
        addRow("post as Unknown by a user without a name", "nameless", true, [=](S s) {
            wait(hattarsh(s).add(with(post(QStringLiteral("nameless@x.org")), QStringLiteral("author"),
                QStringLiteral("Unknown"))));
        });
        addRow("comment under another name", "bob", false, [=](S s) {
            wait(answers(s).add(with(comment(kBob), QStringLiteral("author"), QStringLiteral("alice"))));
        });
        // A null author is refused for Bob, who has a name, and accepted for the nameless caller.
        addRow("comment without a name by a named user", "bob", false, [=](S s) {
            wait(answers(s).add(with(comment(kBob), QStringLiteral("author"), QVariant::fromValue(nullptr))));
        });
        addRow("comment without a name by a user without one", "nameless", true, [=](S s) {
            wait(answers(s).add(with(comment(QStringLiteral("nameless@x.org")), QStringLiteral("author"),
                QVariant::fromValue(nullptr))));
        });
        addRow("reply under another name", "bob", false, [](S s) {
            wait(s.collection(kPost + QStringLiteral("/answers/c1/responses"))
                     .add(with(with(comment(kBob), QStringLiteral("responseToEmail"), kAlice),
                         QStringLiteral("author"), QStringLiteral("admin"))));
        });
        // publisherName must likewise be the caller's own name.
        addRow("poem submitted under another publisher name", "alice", false, [=](S s) {
            wait(poems(s).add(
                with(poem(kAlice, false), QStringLiteral("publisherName"), QStringLiteral("bob"))));
        });

        // A poem's date cannot lie ahead; its recording is a public https address.
        addRow("poem dated a minute ahead", "alice", true, [=](S s) {
            // A date a minute past the client clock is accepted, while 2999 is refused.
            wait(poems(s).add(with(
                poem(kAlice, false), QStringLiteral("date"), QDateTime::currentDateTimeUtc().addSecs(60))));
        });
        addRow("poem dated in 2999", "alice", false, [=](S s) {
            wait(poems(s).add(with(poem(kAlice, false), QStringLiteral("date"),
                QDateTime(QDate(2999, 1, 1), QTime(0, 0), Qt::UTC))));
        });
        // This https link is the accepted form for mediaLink.
        addRow("poem with an https recording", "alice", true, [=](S s) {
            wait(poems(s).add(with(poem(kAlice, false), QStringLiteral("mediaLink"),
                QStringLiteral("https://firebasestorage.googleapis.com/v0/b/x/o/poems%2Fa?alt=media"))));
        });
        // Each refused link departs from the accepted form in some way: another scheme, a loopback
        // or private host, credentials inside the address, or a bare path.
        for (const char *link : { "file:///etc/passwd",
                 "data:audio/wav;base64,UklGRg==", "http://example.org/a.mp3", "https://127.0.0.1/a.mp3",
                 "https://localhost/a.mp3", "https://10.0.0.2/a.mp3", "https://[::1]/a.mp3",
                 "https://user:pw@example.org/a.mp3", "ftp://example.org/a.mp3", "poems/a" })
            addRow(qPrintable(QStringLiteral("poem with the recording %1").arg(QLatin1String(link))), "alice",
                false, [=](S s) {
                    wait(poems(s).add(
                        with(poem(kAlice, false), QStringLiteral("mediaLink"), QString::fromLatin1(link))));
                });

        // Likes are the backend's: a client changes no count, one step or not.
        addRow("likes +5", "bob", false, [](S s) {
            // The fixture post holds likes 5. An increment of 5, one of 1, and one bundled with a
            // content change are all refused to a client.
            wait(s.doc(kPost).update({ { QStringLiteral("likes"), FieldValue::increment(qint64(5)) } }));
        });
        addRow("likes and content together", "bob", false, [](S s) {
            wait(s.doc(kPost).update({ { QStringLiteral("likes"), FieldValue::increment(qint64(1)) },
                { QStringLiteral("content"), QStringLiteral("spam") } }));
        });
        addRow("post like written by a client", "bob", false, [](S s) {
            wait(s.doc(kPost).update({ { QStringLiteral("likes"), FieldValue::increment(qint64(1)) } }));
        });
        // The likes subcollection under a post is closed to clients, for writing one's own marker
        // and for reading.
        addRow("post like marker written by a client", "bob", false, [](S s) {
            wait(s.doc(kPost + QStringLiteral("/likes/bob")).set({ { QStringLiteral("likedAt"), 1 } }));
        });
        addRow("post like markers read by a client", "bob", false,
            [](S s) { wait(s.collection(kPost + QStringLiteral("/likes")).get()); });
    }

    void callersAreAllowedOrRefused()
    {
        QFETCH(QString, who);
        QFETCH(bool, allowed);
        // Each row gets a new store, so nothing an earlier row wrote or deleted reaches this one.
        const auto test = norvind::testing::TestStore::create();
        const FirebaseFirestore store = test->store();
        // The rule is installed before the fixtures, which go through the admin() view.
        setAccessRule(store, communityAccessRule);
        // The documents the operations act on, written with backend rights.
        const FirebaseFirestore admin = store.admin();
        // The fixture post carries likes 5, so the like rows act on an existing count.
        wait(admin.doc(kPost).set(with(post(kAlice), QStringLiteral("likes"), 5)));
        wait(admin.doc(kPost + QStringLiteral("/answers/c1")).set(comment(kAlice)));
        wait(admin.doc(QStringLiteral("reports/forum/reports/r1")).set(report(kBob)));
        wait(admin.doc(QStringLiteral("poems/pending")).set(poem(kAlice, false)));
        wait(admin.doc(QStringLiteral("poems/ok")).set(poem(kAlice, true)));
        wait(admin.doc(QStringLiteral("cleanings/pending")).set(cleaning(kAlice, false)));
        wait(admin.doc(QStringLiteral("users/") + kAlice)
                 .set({ { QStringLiteral("nbPoems"), 0 },
                     { QStringLiteral("memberSince"), FieldValue::serverTimestamp() } }));

        // The identity is set only after the fixtures, so the caller's rights apply to the
        // operation alone.
        FixedIdentity identity;
        identity.caller = callerNamed(who);
        setIdentityProvider(&identity);
        // The comparison below expects none for allowed rows and permission-denied for refused
        // ones, so any other outcome also fails the row. Each row goes through addRow, so the
        // current tag always finds its operation.
        const QString code = errorCode<FirebaseException>(
            [&] { operations().value(QString::fromLatin1(QTest::currentDataTag()))(store); });
        // Cleared before QCOMPARE, which returns from the function on failure. The provider must
        // not keep a pointer to identity after identity is destroyed.
        setIdentityProvider(nullptr);
        QCOMPARE(code, allowed ? QStringLiteral("none") : QStringLiteral("permission-denied"));
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(CommunityRulesTest)
#include "community_rules_test.moc"
