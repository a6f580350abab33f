// The favourites copy: reading it from the favourites documents, adding, removing and testing ids.
#include "models/model_error.h"
#include "models/user_favourites.h"
#include "utils/globals.h"

#include <QTest>

using namespace norvind::app;

class TestUserFavourites : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyHasSixEmptyLists()
    {
        const auto f = UserFavourites::empty();
        for (int type = 1; type <= 6; ++type)
            QVERIFY(!f.isInFavourites(type, QStringLiteral("1")));
        QVERIFY(f.expressions.isEmpty() && f.korvenWords.isEmpty() && f.selmirWords.isEmpty()
            && f.proverbs.isEmpty() && f.poems.isEmpty() && f.customWords.isEmpty());
        QCOMPARE(UserFavourites::fromDocuments({}), UserFavourites::empty());
    }

    void documentsGoToTheirCategory()
    {
        const auto f = UserFavourites::fromDocuments({
            { QStringLiteral("korven"),
                { { QStringLiteral("ids"), QVariantList { QStringLiteral("12"), QStringLiteral("40") } } } },
            { QStringLiteral("somethingElse"),
                { { QStringLiteral("ids"), QVariantList { QStringLiteral("40") } } } },
            { QStringLiteral("poems"),
                { { QStringLiteral("ids"), QVariantList { QStringLiteral("abcDoc") } } } },
        });
        QVERIFY(f.isInFavourites(FavouriteType::korvenWord, QStringLiteral("40")));
        QVERIFY(f.isInFavourites(FavouriteType::korvenWord, QStringLiteral("12")));
        QVERIFY(!f.isInFavourites(FavouriteType::selmirWord, QStringLiteral("40")));
        QVERIFY(!f.isInFavourites(FavouriteType::customWord, QStringLiteral("40")));
        QVERIFY(f.isInFavourites(FavouriteType::poem, QStringLiteral("abcDoc")));
        QVERIFY(!f.isInFavourites(FavouriteType::poem, QStringLiteral("ABCDOC"))); // case-sensitive
        QCOMPARE(f.korvenWords.size(), 1);
        QCOMPARE(f.poems.size(), 1);
        QVERIFY(f.selmirWords.isEmpty() && f.expressions.isEmpty() && f.proverbs.isEmpty());
    }

    void documentIdsByCode()
    {
        const QStringList expected { QStringLiteral("korven"), QStringLiteral("selmir"),
            QStringLiteral("expressions"), QStringLiteral("proverbs"), QStringLiteral("poems"),
            QStringLiteral("custom_words") };
        for (int type = 1; type <= 6; ++type)
            QCOMPARE(UserFavourites::documentIdOf(type), expected.at(type - 1));
        QVERIFY(UserFavourites::documentIdOf(0).isEmpty());
        QVERIFY(UserFavourites::documentIdOf(9).isEmpty());
    }

    void malformedIdsFail_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::newRow("missing") << QVariantMap {};
        QTest::newRow("not a list") << QVariantMap { { QStringLiteral("ids"), QStringLiteral("12") } };
        QTest::newRow("number inside")
            << QVariantMap { { QStringLiteral("ids"), QVariantList { QStringLiteral("1"), 2 } } };
        QTest::newRow("null inside") << QVariantMap { { QStringLiteral("ids"),
            QVariantList { QVariant() } } };
    }
    void malformedIdsFail()
    {
        QFETCH(QVariantMap, data);
        try {
            UserFavourites::fromDocuments({ { QStringLiteral("selmir"), data } });
            QFAIL("no failure");
        } catch (const ModelError &e) {
            QCOMPARE(e.key(), QStringLiteral("ids"));
            QVERIFY(QString::fromStdString(e.what()).contains(QStringLiteral("\"ids\"")));
        }
    }

    void categoryCopiesIds()
    {
        QCOMPARE(
            FavouritesCategory::fromMap({ { QStringLiteral("ids"), QVariantList {} } }).ids, QStringList {});
        QCOMPARE(
            FavouritesCategory::fromMap({ { QStringLiteral("ids"), QStringList { QStringLiteral("3") } } })
                .ids,
            QStringList { QStringLiteral("3") });
    }

    void addCreatesOneCategoryWithoutDuplicates()
    {
        auto f = UserFavourites::empty();
        f.addFavourite(FavouriteType::selmirWord, QStringLiteral("7"));
        QCOMPARE(f.selmirWords.size(), 1);
        QCOMPARE(f.selmirWords.first().ids, QStringList { QStringLiteral("7") });
        f.addFavourite(FavouriteType::selmirWord, QStringLiteral("7"));
        QCOMPARE(f.selmirWords.size(), 1);
        QCOMPARE(f.selmirWords.first().ids, QStringList { QStringLiteral("7") });
        f.addFavourite(FavouriteType::selmirWord, QStringLiteral("8"));
        QCOMPARE(f.selmirWords.first().ids, (QStringList { QStringLiteral("7"), QStringLiteral("8") }));
        QVERIFY(f.isInFavourites(FavouriteType::selmirWord, QStringLiteral("8")));
        QVERIFY(!f.isInFavourites(FavouriteType::korvenWord, QStringLiteral("8")));
    }

    void addUsesTheFirstCategoryOnly()
    {
        UserFavourites f;
        f.proverbs = { FavouritesCategory { { QStringLiteral("1") } },
            FavouritesCategory { { QStringLiteral("2") } } };
        f.addFavourite(FavouriteType::proverb, QStringLiteral("2")); // only in the second: added to the first
        QCOMPARE(f.proverbs.at(0).ids, (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
        f.removeFavourite(FavouriteType::proverb, QStringLiteral("2"));
        QCOMPARE(f.proverbs.at(0).ids, QStringList { QStringLiteral("1") });
        // The test looks at every category, and so do the ids of a type, in category order.
        QVERIFY(f.isInFavourites(FavouriteType::proverb, QStringLiteral("2")));
        QCOMPARE(f.idsOf(FavouriteType::proverb), (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
        QVERIFY(f.idsOf(FavouriteType::korvenWord).isEmpty());
        QVERIFY(f.idsOf(9).isEmpty());
    }

    void removeFirstOccurrenceOnly()
    {
        UserFavourites f;
        f.expressions
            = { FavouritesCategory { { QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("3") } } };
        f.removeFavourite(FavouriteType::expression, QStringLiteral("3"));
        QCOMPARE(f.expressions.first().ids, (QStringList { QStringLiteral("4"), QStringLiteral("3") }));
    }

    void removeWithNothingToRemove()
    {
        auto f = UserFavourites::empty();
        f.removeFavourite(FavouriteType::customWord, QStringLiteral("3"));
        QVERIFY(f.customWords.isEmpty());
        f.customWords = { FavouritesCategory { { QStringLiteral("4") } } };
        f.removeFavourite(FavouriteType::customWord, QStringLiteral("3"));
        QCOMPARE(f.customWords.first().ids, QStringList { QStringLiteral("4") });
    }

    void codesOutsideTheRangeChangeNothing()
    {
        auto f = UserFavourites::empty();
        f.korvenWords = { FavouritesCategory { { QStringLiteral("5") } } };
        const auto before = f;
        for (int type : { 0, 7, 9, -1 }) {
            f.addFavourite(type, QStringLiteral("5"));
            f.removeFavourite(type, QStringLiteral("5"));
            QVERIFY(!f.isInFavourites(type, QStringLiteral("5")));
        }
        QCOMPARE(f, before);
    }

    void globalsHoldAReplaceableCopy()
    {
        Globals::setUserFavourites(UserFavourites::empty());
        Globals::userFavourites().addFavourite(FavouriteType::poem, QStringLiteral("p1"));
        QVERIFY(Globals::userFavourites().isInFavourites(FavouriteType::poem, QStringLiteral("p1")));
        Globals::setUserFavourites(UserFavourites::empty());
        QVERIFY(!Globals::userFavourites().isInFavourites(FavouriteType::poem, QStringLiteral("p1")));
    }
};

QTEST_GUILESS_MAIN(TestUserFavourites)
#include "user_favourites_test.moc"
