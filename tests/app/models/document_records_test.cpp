// The records read from documents with their references: poems, posts, comments and replies, and
// cleaning sentences.
#include "cleaning/sentence.h"
#include "failure_key.h"
#include "models/model_error.h"
#include "records/forum/comment.h"
#include "records/forum/post.h"
#include "records/poems/poem.h"
#include "utils/globals.h"

#include <QTemporaryDir>
#include <QTest>

using namespace norvind::app;
using norvind::firebase::DocumentReference;
using norvind::firebase::FirebaseFirestore;

namespace {

QVariantMap poemData()
{
    // The fields a poem needs to be read. The content holds a literal backslash and n, which the
    // record keeps as written.
    return { { "title", QStringLiteral("Лаьмнаш") }, { "author", QStringLiteral("Author") },
        { "poemContent", QStringLiteral("line one\\nline two") },
        { "date", QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC) } };
}

} // namespace

class DocumentRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // References for every test are built from this store, whose files live in dir_.
        store_ = FirebaseFirestore::openEmbedded(dir_.path());
    }

    // Each test starts from no favourites.
    void init() { Globals::setUserFavourites(UserFavourites::empty()); }

    void poemDefaults()
    {
        const auto ref = store_.doc(QStringLiteral("poems/p1"));
        const auto p = Poem::fromMap(poemData(), ref);
        QCOMPARE(p->title, QStringLiteral("Лаьмнаш"));
        QCOMPARE(p->content, QStringLiteral("line one\\nline two"));
        // Fields missing from the data take defaults: no likes, empty publisher name and email,
        // and nullopt for the optional fields.
        QCOMPARE(p->likes, qint64(0));
        QCOMPARE(p->publisherName, QString(""));
        QCOMPARE(p->publisherEmail, QString(""));
        QCOMPARE(p->mediaLink, std::nullopt);
        QCOMPARE(p->reader, std::nullopt);
        QCOMPARE(p->haveILikedThisPoem, std::nullopt);
        QVERIFY(p->documentReference == ref);
        QCOMPARE(p->date, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    }

    void poemFieldsAndMap()
    {
        QVariantMap data = poemData();
        data.insert("likes", 7);
        data.insert("publisherName", QStringLiteral("Pub"));
        // Read from authorEmail, and written back under the same key by toMap.
        data.insert("authorEmail", QStringLiteral("pub@example.org"));
        data.insert("reader", QStringLiteral("Reader"));
        data.insert("mediaLink", QStringLiteral("https://example.org/a.mp3"));
        const auto p = Poem::fromMap(data, store_.doc(QStringLiteral("poems/p2")));
        const QVariantMap m = p->toMap();
        QCOMPARE(m.value("poemContent").toString(), p->content);
        QCOMPARE(m.value("authorEmail").toString(), QStringLiteral("pub@example.org"));
        QCOMPARE(m.value("publisherName").toString(), QStringLiteral("Pub"));
        QCOMPARE(m.value("likes").toLongLong(), qint64(7));
        QCOMPARE(m.value("date").toDateTime(), p->date);
        // socialLink is present as null though the data never gave it. Together with the other
        // fields, toMap yields exactly ten keys.
        QVERIFY(m.contains("socialLink") && m.value("socialLink").isNull());
        QCOMPARE(m.keys().size(), 10);
    }

    void poemFailures_data()
    {
        QTest::addColumn<QString>("key");
        // Each row breaks one field. Reading must fail and name that field, whether the field is
        // missing or has the wrong type.
        QTest::addColumn<QVariant>("value"); // invalid: the key is removed
        QTest::newRow("no content") << "poemContent" << QVariant();
        QTest::newRow("no date") << "date" << QVariant();
        QTest::newRow("no title") << "title" << QVariant();
        QTest::newRow("date as text") << "date" << QVariant(QStringLiteral("2024-03-01"));
        QTest::newRow("likes as text") << "likes" << QVariant(QStringLiteral("3"));
        QTest::newRow("reader as number") << "reader" << QVariant(3);
    }
    void poemFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap data = poemData();
        if (value.isValid())
            data.insert(key, value);
        else
            data.remove(key);
        // The key the failure reports is compared with the key the row broke.
        QCOMPARE(keyOfFailure([&] { Poem::fromMap(data, store_.doc(QStringLiteral("poems/p3"))); }), key);
    }

    void poemLikesAreFavouritesOfTypeFive()
    {
        auto f = UserFavourites::empty();
        f.addFavourite(FavouriteType::poem, QStringLiteral("p1"));
        f.addFavourite(FavouriteType::expression, QStringLiteral("p2"));
        Globals::setUserFavourites(f);
        // Only p1 counts, because it was added as a poem favourite. p2 was added as an expression
        // favourite.
        QVERIFY(Poem::isInFavourites(QStringLiteral("p1")));
        QVERIFY(!Poem::isInFavourites(QStringLiteral("p2")));
    }

    void postDefaults()
    {
        const auto ref = store_.doc(QStringLiteral("questions/chechen/hattarsh/P1"));
        const auto post = Post::fromMap(
            { { "createdAt", QDateTime::currentDateTimeUtc().addSecs(-2 * 3600 - 30) } }, ref);
        // Absent fields take the defaults shown, including a placeholder author email.
        QCOMPARE(post.authorName, QStringLiteral("Unknown"));
        QCOMPARE(post.language, QStringLiteral("tchetchene"));
        QCOMPARE(post.authorEmail, Post::placeholderAuthorEmail());
        QCOMPARE(post.category, QString(""));
        QCOMPARE(post.nbComments, qint64(0));
        QCOMPARE(post.likes, qint64(0));
        QCOMPARE(post.content, std::nullopt);
        QVERIFY(!post.haveILikedThisComment);
        QCOMPARE(post.date, QStringLiteral("2 h"));
        // The reference's last segment is the post's id.
        QCOMPARE(post.documentReference.id(), QStringLiteral("P1"));
    }

    void postFieldsAndMap()
    {
        const auto ref = store_.doc(QStringLiteral("questions/chechen/hattarsh/P2"));
        const auto post = Post::fromMap(
            { { "createdAt", QDateTime::currentDateTimeUtc().addDays(-3) },
                { "author", QStringLiteral("Ali") }, { "language", QStringLiteral("chechen") },
                { "authorEmail", QStringLiteral("ali@example.org") }, { "content", QStringLiteral("Hello") },
                { "likes", 4 }, { "nbComments", qlonglong(2) }, { "token", QVariant() } },
            ref);
        // Three days ago shows as "3 d", and toMap carries that text as the date.
        QCOMPARE(post.date, QStringLiteral("3 d"));
        const QVariantMap m = post.toMap();
        // The author field comes back under authorName.
        QCOMPARE(m.value("authorName").toString(), QStringLiteral("Ali"));
        QCOMPARE(m.value("language").toString(), QStringLiteral("chechen"));
        QCOMPARE(m.value("date").toString(), QStringLiteral("3 d"));
        QCOMPARE(m.value("likes").toLongLong(), qint64(4));
        QCOMPARE(m.value("nbComments").toLongLong(), qint64(2));
        QCOMPARE(m.value("haveILikedThisComment").toBool(), false);
        QVERIFY(m.value("documentReference").value<DocumentReference>() == ref);
        QCOMPARE(m.keys().size(), 10);
    }

    void postFailures()
    {
        const auto ref = store_.doc(QStringLiteral("questions/chechen/hattarsh/P3"));
        // createdAt is required, and an empty map fails on it.
        QCOMPARE(keyOfFailure([&] { Post::fromMap({}, ref); }), QStringLiteral("createdAt"));
        // A post whose server time is not yet a time stamp.
        QCOMPARE(keyOfFailure([&] {
            Post::fromMap({ { "createdAt", QVariant::fromValue(nullptr) } }, ref);
        }),
            QStringLiteral("createdAt"));
        QCOMPARE(keyOfFailure([&] {
            // A fractional likes value is not accepted as a count.
            Post::fromMap({ { "createdAt", QDateTime::currentDateTimeUtc() }, { "likes", 1.5 } }, ref);
        }),
            QStringLiteral("likes"));
        // A missing document has no data.
        QCOMPARE(keyOfFailure([&] { Post::fromSnapshot(norvind::firebase::DocumentSnapshot()); }),
            QStringLiteral("createdAt"));
    }

    void commentOfAPost()
    {
        const auto ref = store_.doc(QStringLiteral("questions/chechen/hattarsh/P/answers/C"));
        const QDateTime at(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        const auto c
            = Comment::fromMap({ { "author", QStringLiteral("Ali") }, { "content", QStringLiteral("Yes") },
                                   { "createdAt", at }, { "likes", 0 }, { "authorDeviceToken", QVariant() } },
                ref);
        // The post id comes from the reference path segment before answers, and the comment id
        // from the last segment.
        QCOMPARE(c.postId, QStringLiteral("P"));
        QCOMPARE(c.id, QStringLiteral("C"));
        QCOMPARE(c.nbReplies, qint64(0));
        // Replies stay nullopt, meaning not loaded, and nbReplies defaults to zero.
        QCOMPARE(c.replies, std::nullopt);
        QCOMPARE(c.parentCommentId, std::nullopt);
        QCOMPARE(c.authorEmail, std::nullopt);
        QCOMPARE(c.createdAt, std::optional<QDateTime>(at));
    }

    void replyOfAComment()
    {
        const auto ref = store_.doc(QStringLiteral("questions/chechen/hattarsh/P/answers/C/responses/R"));
        const auto r = Comment::fromMapSubComments(
            { { "content", QStringLiteral("No") }, { "nbReplies", 2 } }, ref, QStringLiteral("C"));
        QCOMPARE(r.id, QStringLiteral("R"));
        QCOMPARE(r.postId, QStringLiteral("C"));
        QCOMPARE(r.parentCommentId, std::optional<QString>(QStringLiteral("C")));
        QCOMPARE(r.nbReplies, qint64(2));
        QCOMPARE(r.author, std::nullopt);
    }

    void commentFailures()
    {
        const auto ref = store_.doc(QStringLiteral("questions/chechen/hattarsh/P/answers/C"));
        QCOMPARE(keyOfFailure([&] {
            // Comments do not require createdAt: this map lacks it yet fails on likes.
            Comment::fromMap({ { "likes", QStringLiteral("1") } }, ref);
        }),
            QStringLiteral("likes"));
        QCOMPARE(keyOfFailure([&] {
            Comment::fromMap({ { "authorDeviceToken", 5 } }, ref);
        }),
            QStringLiteral("authorDeviceToken"));
        QCOMPARE(keyOfFailure([&] {
            Comment::fromMap({ { "createdAt", QStringLiteral("now") } }, ref);
        }),
            QStringLiteral("createdAt"));
        // A reference outside a post's answers gives no post id, and reading fails on postId.
        QCOMPARE(keyOfFailure([&] { Comment::fromMap({}, store_.doc(QStringLiteral("poems/x"))); }),
            QStringLiteral("postId"));
    }

    void commentsCompareByContentNotId()
    {
        const QDateTime at(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
        Comment a { QStringLiteral("Ali"), QStringLiteral("Yes"), "P", "C1", 0, std::nullopt, {}, at, {} };
        Comment b { QStringLiteral("Ali"), QStringLiteral("Yes"), "Q", "C2", 3, std::nullopt,
            QStringLiteral("x@y"), at, QStringLiteral("C0") };
        // Equal though postId, id, nbReplies, author email and parent differ. Equality compares
        // author, content, date and replies.
        QVERIFY(a == b);
        b.replies = QList<Comment> {};
        QVERIFY(!(a == b)); // no replies loaded differs from an empty list
        a.replies = QList<Comment> {};
        QVERIFY(a == b);
        // Now a holds b, whose replies are empty, while b holds a, which already contains b. The
        // nested replies differ, so the comments differ.
        a.replies->append(b);
        b.replies->append(a);
        QVERIFY(!(a == b));
        b.replies = QList<Comment> { Comment {
            QStringLiteral("Ali"), QStringLiteral("Yes"), "", "", 0, {}, {}, at, {} } };
        a.replies = QList<Comment> { Comment {
            QStringLiteral("Ali"), QStringLiteral("Yes"), "", "", 0, {}, {}, at, {} } };
        // The same single reply on each side makes them equal again.
        QVERIFY(a == b);
        b.createdAt = at.addSecs(1);
        // One second of difference in createdAt is enough to make them unequal.
        QVERIFY(!(a == b));
    }

    void sentence()
    {
        const auto ref = store_.doc(QStringLiteral("cleanings/S1"));
        const auto s = Sentence::fromMap(
            { { "russian", QStringLiteral("Да") }, { "chechen", QStringLiteral("ХӀаъ") } }, ref);
        // The sentence's ref is the document id.
        QCOMPARE(s.ref, QStringLiteral("S1"));
        QCOMPARE(s.authorEmail, std::nullopt);
        const QVariantMap m = s.toMap();
        QVERIFY(m.contains("authorEmail"));
        QVERIFY(m.value("authorEmail").isNull());
        QCOMPARE(m.value("ref").toString(), QStringLiteral("S1"));
        // toMap gives four keys, with authorEmail present as null when absent.
        QCOMPARE(m.keys().size(), 4);
        QCOMPARE(Sentence::fromMap({ { "russian", QStringLiteral("a") }, { "chechen", QStringLiteral("b") },
                                       { "authorEmail", QStringLiteral("c@d") } },
                     ref)
                     .authorEmail,
            std::optional<QString>(QStringLiteral("c@d")));
        // chechen is required.
        QCOMPARE(keyOfFailure([&] {
            Sentence::fromMap({ { "russian", QStringLiteral("a") } }, ref);
        }),
            QStringLiteral("chechen"));
        // An authorEmail that is not a string fails.
        QCOMPARE(keyOfFailure([&] {
            Sentence::fromMap({ { "russian", QStringLiteral("a") }, { "chechen", QStringLiteral("b") },
                                  { "authorEmail", 1 } },
                ref);
        }),
            QStringLiteral("authorEmail"));
    }

private:
    // Declared before store_, so the store is destroyed before its directory is removed.
    QTemporaryDir dir_;
    FirebaseFirestore store_;
};

QTEST_GUILESS_MAIN(DocumentRecordsTest)
#include "document_records_test.moc"
