// Requests and documents survive the trip through JSON with their types; malformed input is refused
// with "invalid-argument".
#include "firebase/remote/wire_codec.h"

#include <QJsonDocument>
#include <QTest>

using namespace norvind::firebase;

class WireCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeRoundTrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("data");
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        QTest::newRow("typed values")
            << int(WriteKind::Set)
            << QVariantMap { { "i", qint64(1) << 60 }, { "d", 2.0 }, { "t", t }, { "s", "x" },
                   { "n", QVariant::fromValue(nullptr) }, { "l", QVariantList { qint64(1), "a" } } };
        QTest::newRow("dollar keys stay plain")
            << int(WriteKind::Merge)
            << QVariantMap { { "$sv", "not a sentinel" }, { "m", QVariantMap { { "$sv", "delete" } } } };
        QTest::newRow("sentinels") << int(WriteKind::Update)
                                   << QVariantMap { { "c", FieldValue::increment(qint64(1)) },
                                          { "f", FieldValue::increment(0.5) },
                                          { "at", FieldValue::serverTimestamp() },
                                          { "gone", FieldValue::deleteField() },
                                          { "u", FieldValue::arrayUnion({ "a" }) },
                                          { "r", FieldValue::arrayRemove({ qint64(2) }) },
                                          { "newest", FieldValue::maximum(t) } };
    }
    void writeRoundTrip()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, data);
        WriteRequest request { WriteKind(kind), QStringLiteral("poems/p1"), data };
        const QByteArray bytes = QJsonDocument(wire::encodeWrite(request)).toJson();
        const WriteRequest back = wire::decodeWrite(QJsonDocument::fromJson(bytes).object());
        QCOMPARE(back.kind, request.kind);
        QCOMPARE(back.path, request.path);
        QCOMPARE(back.data.keys(), data.keys());
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            if (it.value().canConvert<FieldValue>() && it.value().userType() == qMetaTypeId<FieldValue>())
                QCOMPARE(back.data.value(it.key()).value<FieldValue>(), it.value().value<FieldValue>());
            else
                QCOMPARE(back.data.value(it.key()), it.value());
        }
    }

    void queryRoundTrip()
    {
        QuerySpec query;
        query.collection = QStringLiteral("questions/chechen/hattarsh");
        query.filters
            = { { QStringLiteral("language"), QStringLiteral("ru") }, { QStringLiteral("n"), qint64(3) } };
        query.order = Query::Order { QStringLiteral("createdAt"), true };
        query.limit = 10;
        query.startAfter = RawDocument { QStringLiteral("questions/chechen/hattarsh/a"), true,
            { { QStringLiteral("createdAt"), QDateTime::fromMSecsSinceEpoch(5, Qt::UTC) } } };
        const QuerySpec back = wire::decodeQuery(
            QJsonDocument::fromJson(QJsonDocument(wire::encodeQuery(query)).toJson()).object());
        QCOMPARE(back.collection, query.collection);
        QCOMPARE(back.filters, query.filters);
        QCOMPARE(back.order, query.order);
        QCOMPARE(back.limit, query.limit);
        QCOMPARE(back.startAfter, query.startAfter);
    }

    void malformedRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isQuery");
        QTest::newRow("write without path") << QByteArray(R"({"kind":"set","data":{}})") << false;
        QTest::newRow("unknown kind") << QByteArray(R"({"kind":"drop","path":"a/b"})") << false;
        QTest::newRow("data not an object")
            << QByteArray(R"({"kind":"set","path":"a/b","data":[1]})") << false;
        QTest::newRow("unknown sentinel")
            << QByteArray(R"({"kind":"set","path":"a/b","data":{"x":{"$sv":"rm"}}})") << false;
        QTest::newRow("increment of text")
            << QByteArray(R"({"kind":"set","path":"a/b","data":{"x":{"$sv":"increment","by":"1"}}})")
            << false;
        QTest::newRow("fraction where an integer is held")
            << QByteArray(R"({"kind":"set","path":"a/b","data":{"likes":0.5}})") << false;
        QTest::newRow("nested number beyond 64 bits")
            << QByteArray(R"({"kind":"set","path":"a/b","data":{"m":{"n":[1e300]}}})") << false;
        QTest::newRow("fraction in a filter")
            << QByteArray(R"({"collection":"a","filters":[{"field":"x","value":2.5}]})") << true;
        QTest::newRow("query without collection") << QByteArray(R"({"limit":3})") << true;
        QTest::newRow("limit as text") << QByteArray(R"({"collection":"a","limit":"3"})") << true;
        QTest::newRow("filter without value")
            << QByteArray(R"({"collection":"a","filters":[{"field":"x"}]})") << true;
    }
    void malformedRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isQuery);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        try {
            if (isQuery)
                wire::decodeQuery(object);
            else
                wire::decodeWrite(object);
            QFAIL("accepted");
        } catch (const FirebaseException &error) {
            QCOMPARE(error.code(), QStringLiteral("invalid-argument"));
        }
    }

    // A user crosses whole; a time never set is null on the wire (not the epoch) and comes back unset.
    void userRoundTrip()
    {
        User user { QStringLiteral("u1"), QStringLiteral("a@x.org"), QStringLiteral("A"), QString(), true,
            QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), QDateTime(),
            { UserInfo { QStringLiteral("google.com"), QStringLiteral("g-1"), QStringLiteral("a@x.org"),
                QStringLiteral("A"), QString() } } };
        const QJsonObject json = wire::encodeUser(user);
        QVERIFY(json.value(QStringLiteral("lastSignInTime")).isNull());
        QCOMPARE(json.value(QStringLiteral("creationTime")).toInteger(), 1700000000123);
        QCOMPARE(wire::decodeUser(json), user);
    }

    void errorsKeepCodeAndDetails()
    {
        const FirebaseException error(QStringLiteral("permission-denied"), QStringLiteral("no"),
            QVariantMap { { QStringLiteral("k"), qint64(1) } });
        const FirebaseException back = wire::decodeError(wire::encodeError(error));
        QCOMPARE(back.code(), error.code());
        QCOMPARE(back.message(), error.message());
        QCOMPARE(back.details(), error.details());
        QCOMPARE(wire::httpStatus(QStringLiteral("permission-denied")), 403);
        QCOMPARE(wire::httpStatus(QStringLiteral("something-else")), 500);
    }
};

QTEST_GUILESS_MAIN(WireCodecTest)
#include "wire_codec_test.moc"
