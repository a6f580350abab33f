// The records of the user counters and of the object scanner: user stats, image labels and
// dictionary candidates.
#include "failure_key.h"
#include "models/model_error.h"
#include "models/user_stats.h"
#include "records/object_scanner/dict_entry.h"
#include "records/object_scanner/vision_label.h"

#include <QSet>
#include <QTest>

using namespace norvind::app;

class StatsAndScannerRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void userStats()
    {
        const auto s
            = UserStats::fromMap({ { "nbComments", 4 }, { "nbQuestions", qlonglong(2) }, { "premium", true },
                { "memberSince", QDateTime::currentDateTimeUtc() }, { "lastChangeOfName", QVariant() } });
        QCOMPARE(s.nbPoems, qint64(0));
        QCOMPARE(s.nbComments, qint64(4));
        QCOMPARE(s.nbQuestions, qint64(2));
        QCOMPARE(keyOfFailure([] {
            UserStats::fromMap({ { "premium", QStringLiteral("yes") } });
        }),
            QStringLiteral("premium"));
        QCOMPARE(keyOfFailure([] {
            UserStats::fromMap({ { "memberSince", 5 } });
        }),
            QStringLiteral("memberSince"));
        QCOMPARE(keyOfFailure([] {
            UserStats::fromMap({ { "nbPoems", QStringLiteral("3") } });
        }),
            QStringLiteral("nbPoems"));
    }

    void visionLabel()
    {
        const auto l = VisionLabel::fromJson({ { "text", QStringLiteral("cup") }, { "score", 1 } });
        QCOMPARE(l.score, 1.0);
        QCOMPARE(l.locale, std::nullopt);
        QCOMPARE(l.toJson(), (QVariantMap { { "text", QStringLiteral("cup") }, { "score", 1.0 } }));
        const auto withLocale = VisionLabel::fromJson(
            { { "text", QStringLiteral("чашка") }, { "score", 0.75 }, { "locale", QStringLiteral("ru") } });
        QCOMPARE(withLocale.toJson().value("locale").toString(), QStringLiteral("ru"));
        QCOMPARE(keyOfFailure([] { VisionLabel::fromJson({ { "score", 0.5 } }); }), QStringLiteral("text"));
        QCOMPARE(keyOfFailure([] {
            VisionLabel::fromJson({ { "text", QStringLiteral("a") }, { "score", QStringLiteral("0.5") } });
        }),
            QStringLiteral("score"));
        QCOMPARE(keyOfFailure([] {
            VisionLabel::fromJson({ { "text", QStringLiteral("a") } });
        }),
            QStringLiteral("score"));
    }

    void dictEntries()
    {
        const DictEntry a { 5, QStringLiteral("чашка"), QStringLiteral("кад"), 2.4, QStringLiteral("cup") };
        const DictEntry b { 5, QStringLiteral("other"), QStringLiteral("other"), 0.9, QStringLiteral("mug") };
        const DictEntry c { 6, QStringLiteral("чашка"), QStringLiteral("кад"), 2.4, QStringLiteral("cup") };
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(std::hash<DictEntry>()(a), std::hash<DictEntry>()(b));
        QCOMPARE(QSet<DictEntry>({ a, b, c }).size(), 2);
        QCOMPARE(a.toJson(),
            (QVariantMap { { "id", qint64(5) }, { "ru", QStringLiteral("чашка") },
                { "che", QStringLiteral("кад") }, { "relevanceScore", 2.4 },
                { "matchedLabel", QStringLiteral("cup") } }));
    }
};

QTEST_GUILESS_MAIN(StatsAndScannerRecordsTest)
#include "stats_and_scanner_records_test.moc"
