// Expressions and proverbs from rows and from the documents of the day: ids, texts, the saved flag,
// failures naming the key, and the phrase with its special characters replaced.
#include "failure_key.h"
#include "models/model_error.h"
#include "records/dictionary/expression.h"
#include "records/dictionary/proverb.h"
#include "utils/globals.h"

#include <QTest>

using namespace norvind::app;

namespace {

UserFavourites favourites(int type, const QStringList &ids)
{
    auto f = UserFavourites::empty();
    for (const auto &id : ids)
        f.addFavourite(type, id);
    return f;
}

} // namespace

class ExpressionProverbTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Globals::setUserFavourites(UserFavourites::empty()); }

    void expressionRowReadsEveryColumn()
    {
        QVariantMap row { { "id", QStringLiteral("8") }, { "word", QStringLiteral("Муха ду хьал?") } };
        const QStringList columns { "translation", "example", "synonym", "example2", "translation2",
            "translation3", "translation_fr", "translation_en", "translation_fr2", "translation_en2",
            "translation_fr3", "translation_en3", "antonym", "example3", "synonym2" };
        for (const auto &c : columns)
            row.insert(c, c + QStringLiteral("!"));
        row.insert("translation4", QStringLiteral("dropped"));
        row.insert("example4", QStringLiteral("dropped"));
        Globals::setUserFavourites(favourites(FavouriteType::expression, { "8" }));
        const auto e = Expression::fromSupabase(row);
        QCOMPARE(e->id, std::optional<qint64>(8));
        QCOMPARE(e->word, QStringLiteral("Муха ду хьал?"));
        const std::optional<QString> values[] = { e->translation, e->example, e->synonym, e->example2,
            e->translation2, e->translation3, e->translationFr, e->translationEn, e->translationFr2,
            e->translationEn2, e->translationFr3, e->translationEn3, e->antonym, e->example3, e->synonym2 };
        for (qsizetype i = 0; i < columns.size(); ++i)
            QCOMPARE(values[i], std::optional<QString>(columns.at(i) + QStringLiteral("!")));
        QVERIFY(e->isSaved);
        QVERIFY(e->canBeSaved());
    }

    void expressionRowWithMissingColumns()
    {
        const auto e = Expression::fromSupabase({ { "id", 3 } });
        QCOMPARE(e->word, QString(""));
        QCOMPARE(e->translation, std::nullopt);
        QCOMPARE(e->synonym2, std::nullopt);
        QVERIFY(!e->isSaved);
        QCOMPARE(keyOfFailure([] {
            Expression::fromSupabase({ { "word", QStringLiteral("a") } });
        }),
            QStringLiteral("id"));
        QCOMPARE(keyOfFailure([] {
            Expression::fromSupabase({ { "id", QStringLiteral("3b") } });
        }),
            QStringLiteral("id"));
    }

    void expressionNonTextFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("translation4") << "translation4";
        QTest::newRow("example4") << "example4";
        QTest::newRow("word") << "word";
        QTest::newRow("translation_en2") << "translation_en2";
        QTest::newRow("synonym2") << "synonym2";
    }
    void expressionNonTextFails()
    {
        QFETCH(QString, key);
        QCOMPARE(keyOfFailure([&] { Expression::fromSupabase({ { "id", 1 }, { key, 4 } }); }), key);
        if (key != QLatin1String("synonym2")) // not read from documents
            QCOMPARE(keyOfFailure([&] {
                Expression::fromJson({ { "id", 1 }, { "word", QStringLiteral("w") }, { key, 4 } });
            }),
                key);
    }

    void dailyExpression()
    {
        Globals::setUserFavourites(favourites(FavouriteType::expression, { "12" }));
        const auto e = Expression::fromJson(
            { { "id", 12 }, { "word", QStringLiteral("Салам") }, { "translation", QStringLiteral("Привет") },
                { "synonym2", QStringLiteral("ignored") }, { "example", QVariant() } });
        QCOMPARE(e->id, std::optional<qint64>(12));
        QCOMPARE(e->translation, std::optional<QString>(QStringLiteral("Привет")));
        QCOMPARE(e->synonym2, std::nullopt);
        QCOMPARE(e->example, std::nullopt);
        QVERIFY(e->isSaved);
    }

    void dailyExpressionWithoutIdCannotBeSaved()
    {
        // Expression 1 is saved, yet an expression of the day without an id is not that expression.
        Globals::setUserFavourites(favourites(FavouriteType::expression, { "1" }));
        const auto e = Expression::fromJson({ { "word", QStringLiteral("Салам") } });
        QCOMPARE(e->id, std::nullopt);
        QVERIFY(!e->canBeSaved());
        QVERIFY(!e->isSaved);
        QCOMPARE(Expression::fromJson({ { "word", QStringLiteral("w") }, { "id", QVariant() } })->id,
            std::nullopt);
    }

    void dailyExpressionFailures()
    {
        QCOMPARE(keyOfFailure([] { Expression::fromJson({ { "id", 1 } }); }), QStringLiteral("word"));
        // A document id must be an integer; text is not parsed as it is for rows.
        QCOMPARE(keyOfFailure([] {
            Expression::fromJson({ { "id", QStringLiteral("1") }, { "word", QStringLiteral("w") } });
        }),
            QStringLiteral("id"));
    }

    void replaceSpecialCharacters_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two palochkas and a note") << "Ӏаьӏна (й, д, б)"
                                                  << "lаьlна  ";
        QTest::newRow("note with a full stop") << "хьо(й, д, б.)"
                                               << "хьо ";
        QTest::newRow("other text stays") << "Iл1|"
                                          << "Iл1|";
        QTest::newRow("note without its brackets stays") << "й, д, б"
                                                         << "й, д, б";
    }
    void replaceSpecialCharacters()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        Expression e;
        e.word = word;
        QCOMPARE(e.replaceSpecialCharacters(), expected);
    }

    void proverbRow()
    {
        Globals::setUserFavourites(favourites(FavouriteType::proverb, { "5" }));
        const auto p = Proverb::fromSupabase({ { "id", QStringLiteral("5") },
            { "kic", QStringLiteral("Дош") }, { "translation_ru", QStringLiteral("Слово") },
            { "translation_fr", QStringLiteral("Mot") }, { "translation_en", QStringLiteral("Word") } });
        QCOMPARE(p->id, qint64(5));
        QCOMPARE(p->kic, QStringLiteral("Дош"));
        QCOMPARE(p->translationRu, std::optional<QString>(QStringLiteral("Слово")));
        QCOMPARE(p->translationFr, std::optional<QString>(QStringLiteral("Mot")));
        QCOMPARE(p->translationEn, std::optional<QString>(QStringLiteral("Word")));
        QVERIFY(p->isSaved);
        const auto bare = Proverb::fromSupabase({ { "id", 6 } });
        QCOMPARE(bare->kic, QString(""));
        QCOMPARE(bare->translationRu, std::nullopt);
        QVERIFY(!bare->isSaved);
        QCOMPARE(keyOfFailure([] {
            Proverb::fromSupabase({ { "id", 6 }, { "kic", 3 } });
        }),
            QStringLiteral("kic"));
        QCOMPARE(keyOfFailure([] {
            Proverb::fromSupabase({ { "kic", QStringLiteral("a") } });
        }),
            QStringLiteral("id"));
    }

    void dailyProverb()
    {
        Globals::setUserFavourites(favourites(FavouriteType::proverb, { "4", "1" }));
        const auto p = Proverb::fromJson({ { "id", 4 }, { "title", QStringLiteral("Дош") },
            { "content", QStringLiteral("Слово") }, { "translation_en", QStringLiteral("Word") } });
        QCOMPARE(p->id, qint64(4));
        QCOMPARE(p->kic, QStringLiteral("Дош"));
        QCOMPARE(p->translationRu, std::optional<QString>(QStringLiteral("Слово")));
        QCOMPARE(p->translationEn, std::optional<QString>(QStringLiteral("Word")));
        QCOMPARE(p->translationFr, std::nullopt);
        QVERIFY(!p->isSaved); // no favourites test for the proverb of the day
        QCOMPARE(Proverb::fromJson({ { "title", QStringLiteral("t") } })->id, qint64(1));
        QCOMPARE(keyOfFailure([] {
            Proverb::fromJson({ { "content", QStringLiteral("c") } });
        }),
            QStringLiteral("title"));
        QCOMPARE(keyOfFailure([] {
            Proverb::fromJson({ { "title", QStringLiteral("t") }, { "id", 1.5 } });
        }),
            QStringLiteral("id"));
    }

    void changeIsSavedNotifies()
    {
        const auto e = Expression::fromSupabase({ { "id", 1 } });
        const auto p = Proverb::fromSupabase({ { "id", 1 } });
        int calls = 0;
        auto a = e->addListener([&] { ++calls; });
        auto b = p->addListener([&] { ++calls; });
        e->changeIsSaved(false);
        p->changeIsSaved(true);
        QCOMPARE(calls, 2);
        QVERIFY(!e->isSaved);
        QVERIFY(p->isSaved);
    }
};

QTEST_GUILESS_MAIN(ExpressionProverbTest)
#include "expression_proverb_test.moc"
