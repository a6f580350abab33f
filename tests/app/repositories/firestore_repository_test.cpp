// FirestoreRepository against the embedded document store: the fields written for signed-in and
// anonymous users, refusals by the access rule, the awaited moderation writes, and the reads.
#include "support/fixed_identity.h"
#include "support/repository_test_setup.h"

#include "records/forum/post.h"
#include "repositories/firestore_repository.h"
#include "utils/globals.h"

#include <community/callables.h>
#include <firebase/identity.h>
#include <firebase/store_hooks.h>

#include <QTest>

#include <atomic>

using namespace norvind;
using app::FirestoreRepository;
using app::SessionUser;
using firebase::FirebaseFirestore;
using norvind::testing::FixedIdentity;
using testing::SnackBars;
using testing::wait;

namespace {

// Which paths the access rule refuses (read on the store's worker thread).
std::atomic<bool> refuseReports = false;
// The "/answers/" match covers comments and also replies, because replies are stored under
// answers/<comment>/responses.
std::atomic<bool> refuseComments = false;
std::atomic<bool> refuseCleanings = false;

// Reads (Get and List) are always allowed, so the tests can check the store even while writes are
// refused. A write is refused only when its flag is set and its path matches; for example,
// "reports/users/reports/x" is refused while refuseReports is true.
bool accessRule(const firebase::AccessRequest &r)
{
    if (r.kind == firebase::AccessRequest::Kind::Get || r.kind == firebase::AccessRequest::Kind::List)
        return true;
    // The "reports/" prefix covers both the forum reports and the user reports, so reportUser is
    // refused too.
    if (refuseReports && r.path.startsWith(QLatin1String("reports/")))
        return false;
    if (refuseComments && r.path.contains(QLatin1String("/answers/")))
        return false;
    if (refuseCleanings && r.path.startsWith(QLatin1String("cleanings/")))
        return false;
    return true;
}

// addQuestion stores posts for the language "chechen" here. Comments go under
// <post>/answers/<comment>, and replies go one level deeper under responses/<reply>.
const QString kPosts = QStringLiteral("questions/chechen/hattarsh");

firebase::CallerIdentity person(const QString &name)
{
    return firebase::CallerIdentity { name, name + QStringLiteral("@example.com"), true, name, {} };
}
// Snack texts are compared exactly. kNotAllowed is shown for refused reports, while kError is
// shown for refused comments and when no store exists.
const QString kNotAllowed = QStringLiteral("You're not allowed to do this action");
const QString kError = QStringLiteral("An error have occured");
using Shown = QList<QPair<QString, QString>>;

} // namespace

class FirestoreRepositoryTest : public QObject {
    Q_OBJECT

    FirebaseFirestore store() { return testing::embeddedStore().admin(); }
    // Reads synchronously through the admin handle of the embedded store.
    firebase::DocumentSnapshot read(const QString &path) { return wait(store().doc(path).get()); }
    QList<firebase::DocumentSnapshot> readAll(const QString &collection)
    {
        return wait(store().collection(collection).get()).docs();
    }
    // The uid is always "uid-1"; only the address and the display name vary between tests.
    void signIn(const QString &email, const QString &name)
    {
        app::session().signedInUser = SessionUser { QStringLiteral("uid-1"), email, name, QString() };
    }

private Q_SLOTS:
    // Runs first, before the default app is set up: the store is unavailable.
    void writesWithoutAStore()
    {
        SnackBars snacks;
        auto &repo = FirestoreRepository::instance();
        wait(repo.setReportCommentOrQuestion(
            QStringLiteral("text"), QStringLiteral("chechen"), QStringLiteral("p")));
        QCOMPARE(snacks.shown, (Shown { { "error", kError } }));
        // These writes fail without a snack bar, so the count stays at the single one from the
        // report.
        QVERIFY(!wait(repo.addQuestion(QStringLiteral("hello"))));
        QVERIFY(!wait(repo.setNewClean(QStringLiteral("ru"), QStringLiteral("ce"))));
        QVERIFY(!wait(repo.addCommentToQuestion(QStringLiteral("p"), QStringLiteral("c"))));
        QCOMPARE(snacks.shown.size(), 1);
    }

    void cleanupTestCase() { testing::releaseStore(); }

    // Flags and the session are reset before every test, so a refusal or a sign-in cannot leak
    // into the next one.
    void init()
    {
        refuseReports = refuseComments = refuseCleanings = false;
        app::session().signedInUser.reset();
        // The rule is installed once, in the first test other than writesWithoutAStore. That test
        // is never the one that first touches embeddedStore(), so it still runs without a store.
        static bool storeReady = false;
        if (!storeReady && QByteArray(QTest::currentTestFunction()) != "writesWithoutAStore") {
            storeReady = true;
            firebase::setAccessRule(testing::embeddedStore(), accessRule);
        }
    }

    // A signed-in user without a name gets "Unknown" as post author but keeps their address. With
    // no user at all, the post gets "Unknown" and the placeholder address.
    void authorsOfPostsAndComments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("postAuthor");
        QTest::addColumn<QString>("postEmail");
        QTest::newRow("named user") << "Amina"
                                    << "amina@example.com"
                                    << "Amina"
                                    << "amina@example.com";
        QTest::newRow("user without a name") << ""
                                             << "noname@example.com"
                                             << "Unknown"
                                             << "noname@example.com";
        QTest::newRow("no user") << ""
                                 << ""
                                 << "Unknown" << app::Post::placeholderAuthorEmail();
    }

    void authorsOfPostsAndComments()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, postAuthor);
        QFETCH(QString, postEmail);
        // An empty address means nobody signs in; init has already cleared the session.
        if (!email.isEmpty())
            signIn(email, name);
        // The data tag makes each row's content unique, so the loop finds this row's post among
        // posts left by earlier rows.
        const QString content = QStringLiteral("post of ") + QTest::currentDataTag();
        QVERIFY(wait(FirestoreRepository::instance().addQuestion(content)));
        firebase::DocumentSnapshot post;
        for (const auto &doc : readAll(kPosts)) {
            if (doc.get("content") == content)
                post = doc;
        }
        QVERIFY(post.exists());
        QCOMPARE(post.get("author").toString(), postAuthor);
        QCOMPARE(post.get("authorEmail").toString(), postEmail);
        QCOMPARE(post.get("language").toString(), QStringLiteral("chechen"));
        QCOMPARE(post.get("likes").toLongLong(), 0);
        QCOMPARE(post.get("nbComments").toLongLong(), 0);
        // A new post carries no token, zero likes and zero comments, and a creation time stored as
        // a date.
        QVERIFY(post.get("token").isNull());
        QCOMPARE(post.get("createdAt").metaType().id(), QMetaType::QDateTime);

        const auto comment
            = wait(FirestoreRepository::instance().addCommentToQuestion(post.id(), "a comment"));
        QVERIFY(comment);
        QCOMPARE(comment->postId, post.id());
        // A comment has an author only when the user has a name. The "user without a name" row
        // therefore gets none, unlike its post, which says "Unknown".
        QCOMPARE(comment->author.has_value(), !name.isEmpty());
        QVERIFY(!comment->parentCommentId);
        const auto stored = read(kPosts + "/" + post.id() + "/answers/" + comment->id);
        QVERIFY(stored.exists());
        // Stored comments keep missing values as null rather than using the post defaults: a null
        // author when there is no name, and a null authorEmail when nobody signed in.
        QCOMPARE(stored.get("author").isNull(), name.isEmpty());
        QCOMPARE(stored.get("authorEmail").isNull(), email.isEmpty());
        QCOMPARE(stored.get("content").toString(), QStringLiteral("a comment"));

        // The reply records its comment as parent and keeps the address it answers.
        const auto reply = wait(FirestoreRepository::instance().addResponseToComment(
            post.id(), comment->id, "a reply", "someone@example.com"));
        QVERIFY(reply);
        QCOMPARE(reply->parentCommentId, std::optional<QString>(comment->id));
        const auto storedReply
            = read(kPosts + "/" + post.id() + "/answers/" + comment->id + "/responses/" + reply->id);
        QCOMPARE(storedReply.get("responseToEmail").toString(), QStringLiteral("someone@example.com"));
    }

    // When writes are refused, each comment or reply failure shows kError, while each refused
    // report shows kNotAllowed. With an empty post id nothing is refused by the rule, yet the
    // writes still fail and show no snack bar.
    void refusedCommentsAndReports_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("postId");
        QTest::addColumn<Shown>("commentSnacks");
        QTest::addColumn<Shown>("reportSnacks");
        QTest::newRow("permission denied")
            << true << "p1" << Shown { { "error", kError } }
            << Shown { { "error", kNotAllowed }, { "error", kNotAllowed }, { "error", kNotAllowed } };
        // An invalid post id is refused by the store with another code.
        QTest::newRow("another store error") << false << "" << Shown {} << Shown {};
    }

    void refusedCommentsAndReports()
    {
        QFETCH(bool, refused);
        QFETCH(QString, postId);
        QFETCH(Shown, commentSnacks);
        QFETCH(Shown, reportSnacks);
        signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
        refuseComments = refuseReports = refused;
        {
            SnackBars snacks;
            QVERIFY(!wait(FirestoreRepository::instance().addCommentToQuestion(postId, "refused")));
            QVERIFY(
                !wait(FirestoreRepository::instance().addResponseToComment(postId, "c", "refused", "x@y.z")));
            // There are two failed writes, a comment and a reply, and each adds the row's snacks
            // once.
            QCOMPARE(snacks.shown, commentSnacks + commentSnacks);
        }
        // Reports do not use the post id, so the store-error row has nothing more to check.
        if (!refused)
            return;
        SnackBars snacks;
        QVERIFY(!wait(FirestoreRepository::instance().setReportCommentOrQuestion("bad", "chechen", "p1")));
        QVERIFY(
            !wait(FirestoreRepository::instance().setReportCommentOrQuestion("bad", "chechen", "p1", "c1")));
        // reportUser gives no result to check; its refusal shows only through the third
        // kNotAllowed snack bar.
        wait(FirestoreRepository::instance().reportUser(QStringLiteral("eve@example.com")));
        QCOMPARE(snacks.shown, reportSnacks);
        // Neither refused report left a document behind.
        QVERIFY(readAll(QStringLiteral("reports/forum/reports")).isEmpty());
    }

    void reportsAreWritten()
    {
        SnackBars snacks;
        QVERIFY(
            wait(FirestoreRepository::instance().setReportCommentOrQuestion("bad words", "chechen", "p9")));
        signIn(QStringLiteral("amina@example.com"), QString());
        wait(FirestoreRepository::instance().reportUser(QStringLiteral("eve@example.com")));
        // A comment report names the comment; a reply report the reply and its comment.
        QVERIFY(wait(FirestoreRepository::instance().setReportCommentOrQuestion(
            "rude comment", "chechen", "p9", "c1")));
        QVERIFY(wait(FirestoreRepository::instance().setReportCommentOrQuestion(
            "rude reply", "chechen", "p9", "r1", "c1")));
        QVERIFY(snacks.shown.isEmpty());
        const auto reports = readAll(QStringLiteral("reports/forum/reports"));
        QCOMPARE(reports.size(), 3);
        // Report contents are unique, so keying by content tells the three reports apart.
        QMap<QString, firebase::DocumentSnapshot> byContent;
        for (const auto &report : reports)
            byContent.insert(report.get("content").toString(), report);
        const auto &comment = byContent.value("rude comment");
        QCOMPARE(comment.get("commentId").toString(), QStringLiteral("c1"));
        // The field must be present with a null value, not merely absent; a comment report has no
        // parent.
        QVERIFY(comment.get("parentId").isNull() && comment.contains("parentId"));
        QCOMPARE(comment.get("questionId").toString(), QStringLiteral("p9"));
        QCOMPARE(comment.get("authorEmail").toString(), QStringLiteral("amina@example.com"));
        const auto &reply = byContent.value("rude reply");
        // In a reply report, commentId holds the reply and parentId holds its comment.
        QCOMPARE(reply.get("commentId").toString(), QStringLiteral("r1"));
        QCOMPARE(reply.get("parentId").toString(), QStringLiteral("c1"));
        const auto &r = byContent.value("bad words");
        QCOMPARE(r.get("authorEmail").toString(), app::Post::placeholderAuthorEmail());
        // A report on the question itself writes both commentId and parentId as explicit nulls.
        QVERIFY(r.get("commentId").isNull() && r.contains("commentId"));
        QVERIFY(r.get("parentId").isNull() && r.contains("parentId"));
        QCOMPARE(r.get("questionId").toString(), QStringLiteral("p9"));
        QCOMPARE(r.get("isReviewed").toBool(), false);
        QCOMPARE(r.get("date").metaType().id(), QMetaType::QDateTime);
        const auto users = readAll(QStringLiteral("reports/users/reports"));
        QCOMPARE(users.size(), 1);
        // A user report holds exactly one field: the reported address.
        QCOMPARE(users.first().data(), (QVariantMap { { "userEmail", "eve@example.com" } }));
    }

    // Each moderation write returns the store's real outcome. A review or acceptance of a missing
    // document gives false, and a refused create or delete gives false and leaves the document in
    // place.
    void moderationWritesAreAwaited()
    {
        auto &repo = FirestoreRepository::instance();
        signIn(QStringLiteral("amina@example.com"), QStringLiteral("Amina"));
        QVERIFY(wait(repo.setNewClean(QStringLiteral("Привет"), QStringLiteral("Маршалла"))));
        const auto cleanings = readAll(QStringLiteral("cleanings"));
        QCOMPARE(cleanings.size(), 1);
        const QString id = cleanings.first().id();
        QCOMPARE(cleanings.first().get("isReviewed").toBool(), false);
        QCOMPARE(cleanings.first().get("authorEmail").toString(), QStringLiteral("amina@example.com"));
        QVERIFY(wait(repo.setCleanReviewed(id)));
        QCOMPARE(read("cleanings/" + id).get("isReviewed").toBool(), true);
        // Updating a document that does not exist fails, so this review returns false.
        QVERIFY(!wait(repo.setCleanReviewed(QStringLiteral("missing"))));

        refuseCleanings = true;
        QVERIFY(!wait(repo.setNewClean(QStringLiteral("a"), QStringLiteral("b"))));
        // The refused delete must leave the cleaning in place, which the next line confirms.
        QVERIFY(!wait(repo.deleteClean(id)));
        QVERIFY(read("cleanings/" + id).exists());
        refuseCleanings = false;
        QVERIFY(wait(repo.deleteClean(id)));
        QVERIFY(!read("cleanings/" + id).exists());

        // The submission is seeded through the admin handle with isApproved false, so accepting it
        // must change the value.
        wait(store().doc(QStringLiteral("poems/sub1")).set({ { "title", "T" }, { "isApproved", false } }));
        QVERIFY(wait(repo.acceptPoemSubmission(QStringLiteral("sub1"))));
        QCOMPARE(read(QStringLiteral("poems/sub1")).get("isApproved").toBool(), true);
        QVERIFY(!wait(repo.acceptPoemSubmission(QStringLiteral("missing"))));
        QVERIFY(wait(repo.deletePoemSubmission(QStringLiteral("sub1"))));
        QVERIFY(!read(QStringLiteral("poems/sub1")).exists());
    }

    // Likes go through the backend, which counts users: two quick likes from two users add up, a
    // repeated one does not.
    void likesOfPostsCountUsers()
    {
        // The real community callables count likes per caller. The caller is switched between
        // starting the two likes, before either is awaited, and the total of 2 shows that each
        // like counted for a different user.
        backend::community::registerCallables(store());
        FixedIdentity identity;
        firebase::setIdentityProvider(&identity);
        const QString path = kPosts + QStringLiteral("/liked");
        wait(store().doc(path).set({ { "content", "x" }, { "likes", 0 } }));
        auto &repo = FirestoreRepository::instance();
        identity.caller = person(QStringLiteral("a"));
        auto first = repo.incrementLikesOfQuestion(QStringLiteral("liked"));
        identity.caller = person(QStringLiteral("b"));
        auto second = repo.incrementLikesOfQuestion(QStringLiteral("liked"));
        wait(std::move(first));
        wait(std::move(second));
        QCOMPARE(read(path).get("likes").toLongLong(), 2);
        // The caller is still "b", so this repeated like leaves the count at 2. The first unlike
        // below removes b's like (2 → 1), and the second unlike from b has no effect (still 1).
        wait(repo.incrementLikesOfQuestion(QStringLiteral("liked")));
        QCOMPARE(read(path).get("likes").toLongLong(), 2);
        wait(repo.decrementLikesOfQuestion(QStringLiteral("liked")));
        wait(repo.decrementLikesOfQuestion(QStringLiteral("liked")));
        QCOMPARE(read(path).get("likes").toLongLong(), 1);
        // The local identity is destroyed when the test ends, so the provider is cleared first.
        firebase::setIdentityProvider(nullptr);
        backend::community::unregisterCallables();
    }

    void reads()
    {
        auto &repo = FirestoreRepository::instance();
        // A user without a stats document gives an empty result rather than zeros.
        QVERIFY(!wait(repo.getUserStats(QStringLiteral("nobody@example.com"))));
        wait(store()
                 .doc(QStringLiteral("users/amina@example.com"))
                 .set({ { "nbPoems", 2 }, { "nbComments", 5 } }));
        const auto stats = wait(repo.getUserStats(QStringLiteral("amina@example.com")));
        QVERIFY(stats);
        QCOMPARE(stats->nbPoems, 2);
        QCOMPARE(stats->nbComments, 5);
        // A field missing from the document reads as 0.
        QCOMPARE(stats->nbQuestions, 0);

        // With no lastlyAddedQuestions document the read throws. It throws again below when the
        // timestamp is a string rather than a date.
        QVERIFY_THROWS_EXCEPTION(std::exception, wait(repo.getLastChangesInForum()));
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        wait(store().doc(QStringLiteral("lastlyAddedQuestions/chechen")).set({ { "timestamp", when } }));
        QCOMPARE(wait(repo.getLastChangesInForum()), when);
        wait(store()
                 .doc(QStringLiteral("lastlyAddedQuestions/chechen"))
                 .set({ { "timestamp", "yesterday" } }));
        QVERIFY_THROWS_EXCEPTION(std::exception, wait(repo.getLastChangesInForum()));
    }

    void userFavourites()
    {
        auto &repo = FirestoreRepository::instance();
        // The favourites stay empty when nobody is signed in, when the user has no address, and
        // when the user has no favourite documents.
        QCOMPARE(wait(repo.getUserFavourites()), app::UserFavourites::empty()); // nobody signed in
        signIn(QString(), QStringLiteral("No Address"));
        QCOMPARE(wait(repo.getUserFavourites()), app::UserFavourites::empty());
        signIn(QStringLiteral("fav@example.com"), QString());
        QCOMPARE(wait(repo.getUserFavourites()), app::UserFavourites::empty()); // no documents

        const QString base = QStringLiteral("users/fav@example.com/favourites/");
        // The "korven" document feeds type 1 and the "poems" document feeds type 5. The "99" from
        // "elsewhere" lands in neither the selmir nor the custom lists.
        wait(store().doc(base + "korven").set({ { "ids", QStringList { "12", "40" } } }));
        wait(store().doc(base + "poems").set({ { "ids", QStringList { "pm1" } } }));
        wait(store().doc(base + "elsewhere").set({ { "ids", QStringList { "99" } } }));
        const app::UserFavourites favourites = wait(repo.getUserFavourites());
        QVERIFY(favourites.isInFavourites(1, QStringLiteral("40")));
        QVERIFY(!favourites.isInFavourites(2, QStringLiteral("40")));
        QVERIFY(favourites.isInFavourites(5, QStringLiteral("pm1")));
        QCOMPARE(favourites.korvenWords.size(), 1);
        QVERIFY(favourites.selmirWords.isEmpty() && favourites.customWords.isEmpty());

        // Ids stored as numbers instead of strings make the whole read throw.
        wait(store().doc(base + "selmir").set({ { "ids", QVariantList { 1, 2 } } }));
        QVERIFY_THROWS_EXCEPTION(std::exception, wait(repo.getUserFavourites()));
    }
};

QTEST_GUILESS_MAIN(FirestoreRepositoryTest)
#include "firestore_repository_test.moc"
