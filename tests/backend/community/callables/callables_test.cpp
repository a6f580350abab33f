// The community's callable functions through the in-process runtime: each acts for the verified
// caller, refuses another user's e-mail address, and keeps likes at one per user and never below 0.
#include "support/fixed_identity.h"
#include "support/test_store.h"
#include "support/wait_task.h"
#include "test_identity_provider.h"

#include <community/callables.h>
#include <community/community_triggers.h>
#include <firebase/embedded/auth_embedded.h>
#include <firebase/firestore.h>
#include <firebase/functions.h>
#include <firebase/identity.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind::firebase;
using norvind::testing::FixedIdentity;
using norvind::testing::wait;

namespace {

CallerIdentity person(const QString &email, bool admin = false)
{
    CallerIdentity c;
    c.uid = QStringLiteral("uid-") + email.section(QLatin1Char('@'), 0, 0);
    c.email = email;
    // Verified by default; userLocale shows a call refused once this is false.
    c.emailVerified = true;
    if (admin)
        c.claims.insert(QStringLiteral("role"), QStringLiteral("admin"));
    return c;
}

// A post in the questions collection. Its last segment, "p1", is the postId the functions are
// given.
const QString kPost = QStringLiteral("questions/chechen/hattarsh/p1");

} // namespace

// Each test calls the registered functions by name through FirebaseFunctions, with the caller
// taken from identity_. It then checks the documents through admin_.
class CallablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<norvind::testing::TestStore> test_;
    // The store's admin handle, used to seed documents and to read back what the functions wrote.
    FirebaseFirestore admin_;
    // Installed as the identity provider in initTestCase. Its caller is what the functions see as
    // the signed-in user.
    FixedIdentity identity_;

    // Calls the function as the given caller (none: signed out); the error code, "" on success.
    QString call(const QString &name, const QVariantMap &data, const std::optional<CallerIdentity> &caller,
        const QString &region = QStringLiteral("europe-central2"))
    {
        // The caller is set before the call, since the functions take it from the identity
        // provider, not from the payload. nullopt makes the call signed out.
        identity_.caller = caller;
        try {
            // answer_ changes only on success, so after a failed call it still holds the previous
            // answer.
            answer_ = wait(FirebaseFunctions::instanceFor(region).httpsCallable(name).call(data)).data;
        } catch (const FirebaseException &e) {
            // lastMessage_ is set only on failure. The tests compare the code, such as
            // "permission-denied".
            lastMessage_ = e.message();
            return e.code();
        }
        return QString();
    }
    QString lastMessage_;
    QVariant answer_; // the last call's answer

    // Both helpers block until the store has answered.
    DocumentSnapshot read(const QString &path) { return wait(admin_.doc(path).get()); }
    void write(const QString &path, const DocumentData &data) { wait(admin_.doc(path).set(data)); }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the store comes first, then its admin handle, then the triggers and
        // callables bound to that handle. The identity provider the calls read comes last.
        test_ = norvind::testing::TestStore::create();
        admin_ = test_->store().admin();
        // A deleted post or comment takes what is under it through the community's triggers.
        norvind::backend::community::installCommunityTriggers(test_->store());
        norvind::backend::community::registerCallables(admin_);
        setIdentityProvider(&identity_);
    }
    void cleanupTestCase()
    {
        // The reverse of initTestCase: the provider and the callables go first, and the admin
        // handle is released before the store it came from.
        setIdentityProvider(nullptr);
        norvind::backend::community::unregisterCallables();
        admin_ = {};
        test_.reset();
    }

    // The rows show the checks. The caller's address is compared with userEmail without regard to
    // case. typeOfFavourite must be a known number: text, a boolean and 9 are refused, but 1.0 is
    // taken as 1. An id with a slash is refused, and a signed-out call gets "unauthenticated".
    void favourites_data()
    {
        QTest::addColumn<QString>("callerEmail"); // "" for a signed-out caller
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("code");
        const QVariantMap own { { "userEmail", "amina@example.com" }, { "typeOfFavourite", 1 },
            { "id", "12" } };
        QTest::newRow("own address") << "amina@example.com" << own << "";
        QTest::newRow("own address, other case") << "Amina@Example.com" << own << "";
        QTest::newRow("another user's address") << "eve@example.com" << own << "permission-denied";
        QTest::newRow("signed out") << "" << own << "unauthenticated";
        QVariantMap textType = own;
        textType["typeOfFavourite"] = "1";
        QTest::newRow("type as text") << "amina@example.com" << textType << "invalid-argument";
        QVariantMap boolType = own;
        boolType["typeOfFavourite"] = true;
        QTest::newRow("type as a boolean") << "amina@example.com" << boolType << "invalid-argument";
        QVariantMap wholeNumber = own;
        wholeNumber["typeOfFavourite"] = 1.0;
        QTest::newRow("type as a whole JSON number") << "amina@example.com" << wholeNumber << "";
        QVariantMap badType = own;
        badType["typeOfFavourite"] = 9;
        QTest::newRow("unknown type") << "amina@example.com" << badType << "invalid-argument";
        QVariantMap badId = own;
        badId["id"] = "12/../../x";
        QTest::newRow("id with a slash") << "amina@example.com" << badId << "invalid-argument";
    }

    void favourites()
    {
        QFETCH(QString, callerEmail);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, code);
        // An empty address stands for a signed-out caller.
        const std::optional<CallerIdentity> caller
            = callerEmail.isEmpty() ? std::nullopt : std::optional(person(callerEmail));
        // The document lives under the caller's address as spelled, or under "x" when signed out.
        // For type 1 it is the "korven" document.
        const QString path = QStringLiteral("users/%1/favourites/korven").arg(caller ? caller->email : "x");
        // Both documents the row could touch are removed first, so ids left by an earlier row
        // cannot show up.
        wait(admin_.doc(path).remove());
        wait(admin_.doc(QStringLiteral("users/amina@example.com/favourites/korven")).remove());

        QCOMPARE(call(QStringLiteral("saveUserFavourite"), payload, caller), code);
        // A refused save writes nothing under the payload's address, and unSaveUserFavourite
        // refuses with the same code.
        if (!code.isEmpty()) {
            QVERIFY(!read(QStringLiteral("users/amina@example.com/favourites/korven")).exists());
            QCOMPARE(call(QStringLiteral("unSaveUserFavourite"), payload, caller), code);
            return;
        }
        // Saving the same id again keeps a single entry.
        QCOMPARE(call(QStringLiteral("saveUserFavourite"), payload, caller), QString());
        QCOMPARE(read(path).get("ids").toStringList(), QStringList { "12" }); // no duplicate
        QVariantMap other = payload;
        other["id"] = "40";
        // Saving "40" and then unsaving "12" leaves ids as ["40"], since removal takes only the
        // given id.
        QCOMPARE(call(QStringLiteral("saveUserFavourite"), other, caller), QString());
        QCOMPARE(call(QStringLiteral("unSaveUserFavourite"), payload, caller), QString());
        QCOMPARE(read(path).get("ids").toStringList(), QStringList { "40" });
    }

    void poemLikesAreOnePerUserAndNeverNegative()
    {
        // Trace: a likes twice and the count is 1; b likes and it is 2; a unlikes twice and it is
        // back to 1.
        write(QStringLiteral("poems/pm1"), { { "title", "T" }, { "likes", 0 }, { "isApproved", true } });
        const auto likes = [this] { return read(QStringLiteral("poems/pm1")).get("likes").toLongLong(); };
        const QVariantMap poem { { "poemId", "pm1" } };
        const auto a = person(QStringLiteral("a@example.com"));
        const auto b = person(QStringLiteral("b@example.com"));

        QCOMPARE(call(QStringLiteral("onIncrementPoemLikes"), poem, a), QString());
        QCOMPARE(call(QStringLiteral("onIncrementPoemLikes"), poem, a), QString());
        QCOMPARE(likes(), 1);
        QCOMPARE(call(QStringLiteral("onIncrementPoemLikes"), poem, b), QString());
        QCOMPARE(likes(), 2);
        QCOMPARE(call(QStringLiteral("onDecrementPoemLikes"), poem, a), QString());
        QCOMPARE(call(QStringLiteral("onDecrementPoemLikes"), poem, a), QString());
        QCOMPARE(likes(), 1);
        // A count already at 0 stays there even for a user who liked it.
        write(QStringLiteral("poems/pm1"), { { "title", "T" }, { "likes", 0 }, { "isApproved", true } });
        QCOMPARE(call(QStringLiteral("onDecrementPoemLikes"), poem, b), QString());
        QCOMPARE(likes(), 0);
        QCOMPARE(call(QStringLiteral("onDecrementPoemLikes"), poem, b), QString());
        QCOMPARE(likes(), 0);

        // A signed-out caller is refused as "unauthenticated", and an unknown poemId as
        // "not-found".
        QCOMPARE(call(QStringLiteral("onIncrementPoemLikes"), poem, std::nullopt),
            QStringLiteral("unauthenticated"));
        QCOMPARE(call(QStringLiteral("onIncrementPoemLikes"), { { "poemId", "missing" } }, a),
            QStringLiteral("not-found"));
    }

    // A like or an unlike answers what the server holds afterwards: whether the caller likes the item
    // and its count, also when it changed nothing (a like given on another device, an unlike of none).
    void likesAnswerWhatTheServerHolds_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("idField");
        QTest::newRow("post") << "Post" << kPost << "postId";
        QTest::newRow("poem") << "Poem"
                              << "poems/pm2"
                              << "poemId";
    }
    // Trace from a count of 1 with no marker for a: unlike answers {false, 1}, like answers {true,
    // 2}, a second like answers {true, 2} again, and unlike answers {false, 1}.
    void likesAnswerWhatTheServerHolds()
    {
        QFETCH(QString, function);
        QFETCH(QString, path);
        QFETCH(QString, idField);
        write(path,
            { { "content", "x" }, { "likes", 1 }, { "authorEmail", "author@example.com" },
                { "isApproved", true } });
        // The id sent is the path's last segment: "p1" for the post and "pm2" for the poem.
        const QVariantMap item { { idField, path.section(QLatin1Char('/'), -1) } };
        const auto a = person(QStringLiteral("a@example.com"));
        const auto answer = [](bool liked, qint64 likes) {
            return QVariant(QVariantMap { { "liked", liked }, { "likes", likes } });
        };
        // The two function names are built from the row, so "Post" gives onIncrementPostLikes and
        // onDecrementPostLikes.
        const QString like = QStringLiteral("onIncrement%1Likes").arg(function);
        const QString unlike = QStringLiteral("onDecrement%1Likes").arg(function);
        QCOMPARE(call(unlike, item, a), QString());
        QCOMPARE(answer_, answer(false, 1));
        QCOMPARE(call(like, item, a), QString());
        QCOMPARE(answer_, answer(true, 2));
        QCOMPARE(call(like, item, a), QString());
        QCOMPARE(answer_, answer(true, 2));
        QCOMPARE(call(unlike, item, a), QString());
        QCOMPARE(answer_, answer(false, 1));
    }

    // A post's likes count users, as a poem's do: a repeated like or an unlike without a like changes
    // nothing.
    void postLikesAreOnePerUser()
    {
        write(kPost, { { "content", "post" }, { "likes", 0 }, { "authorEmail", "author@example.com" } });
        const auto likes = [this] { return read(kPost).get("likes").toLongLong(); };
        const QVariantMap post { { "postId", "p1" } };
        const auto a = person(QStringLiteral("a@example.com"));
        const auto b = person(QStringLiteral("b@example.com"));
        // Fifty likes by a still count once, taking the count from 0 to 1. Then b's unlike without
        // a like leaves 1, b's like makes 2, and a's two unlikes bring it back to 1.
        for (int i = 0; i < 50; ++i)
            QCOMPARE(call(QStringLiteral("onIncrementPostLikes"), post, a), QString());
        QCOMPARE(likes(), 1);
        QCOMPARE(call(QStringLiteral("onDecrementPostLikes"), post, b), QString());
        QCOMPARE(likes(), 1);
        QCOMPARE(call(QStringLiteral("onIncrementPostLikes"), post, b), QString());
        QCOMPARE(likes(), 2);
        QCOMPARE(call(QStringLiteral("onDecrementPostLikes"), post, a), QString());
        QCOMPARE(call(QStringLiteral("onDecrementPostLikes"), post, a), QString());
        QCOMPARE(likes(), 1);
        // Each like is kept as a document named by the user's uid under the post's likes
        // collection. b's remains and a's is gone.
        QVERIFY(read(kPost + QStringLiteral("/likes/") + b.uid).exists());
        QVERIFY(!read(kPost + QStringLiteral("/likes/") + a.uid).exists());
        QCOMPARE(call(QStringLiteral("onIncrementPostLikes"), post, std::nullopt),
            QStringLiteral("unauthenticated"));
        QCOMPARE(call(QStringLiteral("onIncrementPostLikes"), { { "postId", "missing" } }, a),
            QStringLiteral("not-found"));
        // A deleted post takes its likes with it.
        QCOMPARE(call(QStringLiteral("deletePost"), post, person(QStringLiteral("author@example.com"))),
            QString());
        QVERIFY(!read(kPost + QStringLiteral("/likes/") + b.uid).exists());
    }

    // Only approved poems are shown to users, so only they can be liked or unliked.
    void likesNeedAnApprovedPoem_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariant>("approved");
        QTest::addColumn<QString>("code");
        // Each poem starts at 1 like, so an accepted like leaves 2 and a refusal leaves 1. A poem
        // without isApproved counts as not approved.
        QTest::addColumn<qint64>("likes");
        QTest::newRow("like of an approved poem") << "onIncrementPoemLikes" << QVariant(true) << "" << 2LL;
        QTest::newRow("like of a pending poem")
            << "onIncrementPoemLikes" << QVariant(false) << "permission-denied" << 1LL;
        QTest::newRow("like of a poem without a state")
            << "onIncrementPoemLikes" << QVariant() << "permission-denied" << 1LL;
        QTest::newRow("unlike of a pending poem")
            << "onDecrementPoemLikes" << QVariant(false) << "permission-denied" << 1LL;
    }
    void likesNeedAnApprovedPoem()
    {
        QFETCH(QString, function);
        QFETCH(QVariant, approved);
        QFETCH(QString, code);
        QFETCH(qint64, likes);
        DocumentData poem { { "title", "T" }, { "likes", 1 } };
        if (approved.isValid())
            poem.insert(QStringLiteral("isApproved"), approved);
        // Each row gets its own poem, named after its data tag, such as
        // "poems/like-of-a-pending-poem".
        const QString path
            = QStringLiteral("poems/") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        write(path, poem);
        // poemId is the part after "poems/".
        QCOMPARE(
            call(function, { { "poemId", path.section('/', 1) } }, person(QStringLiteral("d@example.com"))),
            code);
        QCOMPARE(read(path).get("likes").toLongLong(), likes);
    }

    void overlappingLikesCountOnce()
    {
        write(QStringLiteral("poems/pm2"), { { "title", "T" }, { "likes", 0 }, { "isApproved", true } });
        identity_.caller = person(QStringLiteral("c@example.com"));
        const HttpsCallable like = FirebaseFunctions::instanceFor(QStringLiteral("europe-central2"))
                                       .httpsCallable(QStringLiteral("onIncrementPoemLikes"));
        // Both calls are started before either is awaited, so they overlap. The same caller's two
        // likes still count once.
        auto first = like.call(QVariantMap { { "poemId", "pm2" } });
        auto second = like.call(QVariantMap { { "poemId", "pm2" } });
        wait(std::move(first));
        wait(std::move(second));
        QCOMPARE(read(QStringLiteral("poems/pm2")).get("likes").toLongLong(), 1);
    }

    // The same user liking, then unliking, the same poems and posts from two processes at once: each
    // like counts once and each unlike once, as a marker and its count commit together.
    void likesFromTwoProcessesCountOnce()
    {
        // A separate embedded store in a temporary folder, which the helper processes reach
        // through its path. It starts with 30 poems and 30 posts at 0 likes each.
        QTemporaryDir dir;
        const FirebaseFirestore store = FirebaseFirestore::openEmbedded(dir.path()).admin();
        const int n = 30;
        for (int i = 0; i < n; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            wait(store.doc(QStringLiteral("poems/") + id)
                     .set({ { "title", "T" }, { "likes", 0 }, { "isApproved", true } }));
            wait(store.doc(QStringLiteral("questions/chechen/hattarsh/") + id)
                     .set({ { "content", "x" }, { "likes", 0 } }));
        }
        // Two passes. First both processes like every item, and each count must be 1 with one
        // marker. Then both unlike, and each count must be 0 with no markers.
        for (const auto &[mode, expected] : { std::pair { "like", 1 }, std::pair { "unlike", 0 } }) {
            QProcess a;
            QProcess b;
            for (QProcess *p : { &a, &b }) {
                p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                // LIKE_HELPER is the helper program's path. It is given the mode, the store's
                // folder, "same" and the number of items.
                p->start(QStringLiteral(LIKE_HELPER),
                    { QString::fromLatin1(mode), dir.path(), QStringLiteral("same"), QString::number(n) });
            }
            for (QProcess *p : { &a, &b }) {
                // Each process may take up to 100 s and must exit with 0. Its error output is
                // forwarded to this test's.
                QVERIFY(p->waitForFinished(100000));
                QCOMPARE(p->exitCode(), 0);
            }
            for (int i = 0; i < n; ++i) {
                for (const QString &item :
                    { QStringLiteral("poems/p%1"), QStringLiteral("questions/chechen/hattarsh/p%1") }) {
                    const QString path = item.arg(i);
                    // The count and the number of markers under path + "/likes" must both equal
                    // the expected value, so the two never drift apart.
                    QCOMPARE(wait(store.doc(path).get()).get("likes").toLongLong(), expected);
                    QCOMPARE(
                        int(wait(store.collection(path + QStringLiteral("/likes")).get()).size()), expected);
                }
            }
        }
    }

    // The rows show the rules. The author of a post, comment or reply, or an administrator, may
    // delete it. The author check is case-sensitive, so the address in capitals is refused. A
    // post's author may not delete someone else's comment. Deleting a post takes its comments and
    // their replies, deleting a comment takes its replies, and a missing post gives "not-found".
    void deletions_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("callerEmail");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("kept");

        // c1 has an author, c2 has a null author, and r1 is a reply under c1.
        const QString c1 = kPost + "/answers/c1";
        const QString c2 = kPost + "/answers/c2";
        const QString r1 = c1 + "/responses/r1";
        const QVariantMap post { { "postId", "p1" } };
        const QVariantMap comment { { "postId", "p1" }, { "commentId", "c1" } };
        const QVariantMap reply { { "postId", "p1" }, { "commentId", "c1" }, { "subCommentId", "r1" } };
        QTest::newRow("post by its author") << "deletePost" << post << "author@example.com" << false << ""
                                            << QStringList { kPost, c1, c2, r1 } << QStringList {};
        QTest::newRow("post by an administrator") << "deletePost" << post << "mod@example.com" << true << ""
                                                  << QStringList { kPost, c1, c2, r1 } << QStringList {};
        QTest::newRow("post by its author's address in capitals")
            << "deletePost" << post << "AUTHOR@example.com" << false << "permission-denied" << QStringList {}
            << QStringList { kPost, c1, r1 };
        QTest::newRow("reply by its author's address in capitals")
            << "deleteSubComment" << reply << "Replier@Example.com" << false << "permission-denied"
            << QStringList {} << QStringList { r1 };
        QTest::newRow("post by another user")
            << "deletePost" << post << "eve@example.com" << false << "permission-denied" << QStringList {}
            << QStringList { kPost, c1, r1 };
        QTest::newRow("comment by its author")
            << "deleteComment" << comment << "commenter@example.com" << false << "" << QStringList { c1, r1 }
            << QStringList { kPost, c2 };
        QTest::newRow("comment by the post's author")
            << "deleteComment" << comment << "author@example.com" << false << "permission-denied"
            << QStringList {} << QStringList { c1, r1 };
        QTest::newRow("comment by an administrator")
            << "deleteComment" << comment << "mod@example.com" << true << "" << QStringList { c1, r1 }
            << QStringList { kPost, c2 };
        QTest::newRow("reply by its author") << "deleteSubComment" << reply << "replier@example.com" << false
                                             << "" << QStringList { r1 } << QStringList { kPost, c1 };
        QTest::newRow("reply by another user") << "deleteSubComment" << reply << "eve@example.com" << false
                                               << "permission-denied" << QStringList {} << QStringList { r1 };
        QTest::newRow("reply by an administrator") << "deleteSubComment" << reply << "mod@example.com" << true
                                                   << "" << QStringList { r1 } << QStringList { kPost, c1 };
        QTest::newRow("missing post")
            << "deletePost" << QVariantMap { { "postId", "nope" } } << "mod@example.com" << true
            << "not-found" << QStringList {} << QStringList { kPost };
    }

    void deletions()
    {
        QFETCH(QString, function);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, callerEmail);
        QFETCH(bool, admin);
        QFETCH(QString, code);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, kept);
        // Every row writes the same tree again, so each row finds the documents an earlier row
        // deleted.
        write(kPost, { { "content", "post" }, { "authorEmail", "author@example.com" } });
        write(
            kPost + "/answers/c1", { { "content", "comment" }, { "authorEmail", "commenter@example.com" } });
        write(kPost + "/answers/c2",
            { { "content", "anonymous" }, { "authorEmail", QVariant::fromValue(nullptr) } });
        write(kPost + "/answers/c1/responses/r1",
            { { "content", "reply" }, { "authorEmail", "replier@example.com" } });

        // The row's admin flag makes person add the administrator claim.
        QCOMPARE(call(function, payload, person(callerEmail, admin)), code);
        for (const QString &path : gone)
            QVERIFY2(!read(path).exists(), qPrintable(path));
        for (const QString &path : kept)
            QVERIFY2(read(path).exists(), qPrintable(path));
        // A signed-out repeat is refused as "unauthenticated" even where the document is now gone
        // or never existed. So the sign-in check comes before the lookup.
        QCOMPARE(call(function, payload, std::nullopt), QStringLiteral("unauthenticated"));
    }

    // Trace: the caller sets its locale to "fr". A call naming another user's address is refused
    // and creates no document. The same call for the caller's own address, made unverified, is
    // refused and "fr" stays.
    void userLocale()
    {
        const auto amina = person(QStringLiteral("amina@example.com"));
        QCOMPARE(call(QStringLiteral("updateUserLocale"),
                     { { "userEmail", "amina@example.com" }, { "locale", "fr" } }, amina),
            QString());
        QCOMPARE(
            read(QStringLiteral("users/amina@example.com")).get("locale").toString(), QStringLiteral("fr"));
        QCOMPARE(call(QStringLiteral("updateUserLocale"),
                     { { "userEmail", "eve@example.com" }, { "locale", "ru" } }, amina),
            QStringLiteral("permission-denied"));
        QVERIFY(!read(QStringLiteral("users/eve@example.com")).exists());
        auto unverified = amina;
        unverified.emailVerified = false;
        QCOMPARE(call(QStringLiteral("updateUserLocale"),
                     { { "userEmail", "amina@example.com" }, { "locale", "ru" } }, unverified),
            QStringLiteral("permission-denied"));
        QCOMPARE(
            read(QStringLiteral("users/amina@example.com")).get("locale").toString(), QStringLiteral("fr"));
    }

    // The caller comes from the identity service's verified sign-in, not from the payload.
    void callerFromTheIdentityService()
    {
        // Opens embedded auth with the test identity provider's verifier. It signs in with a
        // Google token that provider issues for uid "42" and a test address.
        norvind::testing::TestIdentityProvider idp;
        QTemporaryDir authDir;
        EmbeddedAuthConfig config;
        config.dataFolder = authDir.path();
        config.google = idp.verifierConfig();
        auto auth = wait(EmbeddedAuth::open(config));
        wait(auth->signInWithCredential(GoogleAuthProvider::credential(
            idp.tokenFor(QStringLiteral("42"), QStringLiteral("zara@example.com")))));
        // From here the functions take the caller from this sign-in, so the payload's userEmail
        // must match it or be refused.
        setIdentityProvider(auth.get());
        const HttpsCallable save = FirebaseFunctions::instanceFor(QStringLiteral("europe-central2"))
                                       .httpsCallable(QStringLiteral("saveUserFavourite"));
        const auto codeOf = [&save](const QString &email) {
            try {
                wait(save.call(
                    QVariantMap { { "userEmail", email }, { "typeOfFavourite", 4 }, { "id", "3" } }));
            } catch (const FirebaseException &e) {
                return e.code();
            }
            return QString();
        };
        QCOMPARE(codeOf(QStringLiteral("zara@example.com")), QString());
        QCOMPARE(codeOf(QStringLiteral("amina@example.com")), QStringLiteral("permission-denied"));
        // Type 4 is stored in the "proverbs" document, holding the saved id.
        QCOMPARE(read(QStringLiteral("users/zara@example.com/favourites/proverbs")).get("ids").toStringList(),
            QStringList { "3" });
        wait(auth->signOut());
        // After sign-out, the same call is refused as "unauthenticated".
        QCOMPARE(codeOf(QStringLiteral("zara@example.com")), QStringLiteral("unauthenticated"));
        // identity_ is put back for the tests that follow.
        setIdentityProvider(&identity_);
    }

    void imageAnalysisNeedsAHostedService()
    {
        const QVariantMap image { { "image", "aGVsbG8=" } };
        // The function is called in europe-west1 and answers "unimplemented", with a message that
        // mentions a hosted service.
        QCOMPARE(call(QStringLiteral("analyzeImageCallable"), image, person(QStringLiteral("a@example.com")),
                     QStringLiteral("europe-west1")),
            QStringLiteral("unimplemented"));
        QVERIFY(lastMessage_.contains(QStringLiteral("hosted service")));
    }
};

QTEST_GUILESS_MAIN(CallablesTest)
#include "callables_test.moc"
#include "support/fixed_identity.h"
