// The dictionary word kinds and Verse: the row rules, the saved flag, the pure forms and listeners.
#include "failure_key.h"
#include "models/model_error.h"
#include "records/dictionary/custom_word.h"
#include "records/dictionary/korven_word.h"
#include "records/dictionary/selmir_word.h"
#include "records/dictionary/verse.h"
#include "utils/globals.h"

#include <QTest>

using namespace norvind::app;

namespace {

// Builds a word of each kind from the row; the kinds differ only in their columns.
std::vector<WordPtr> wordsOfEachKind(const QVariantMap &row)
{
    return { KorvenWord::fromSupabase(row), SelmirWord::fromSupabase(row), CustomWord::fromSupabase(row) };
}

} // namespace

class TestWordModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Globals::setUserFavourites(UserFavourites::empty()); }

    void idAsIntegerOrText_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("int") << QVariant(17) << qint64(17);
        QTest::newRow("long long") << QVariant(qlonglong(5000000000)) << qint64(5000000000);
        QTest::newRow("text") << QVariant(QStringLiteral("17")) << qint64(17);
        QTest::newRow("negative text") << QVariant(QStringLiteral("-3")) << qint64(-3);
    }
    void idAsIntegerOrText()
    {
        QFETCH(QVariant, id);
        QFETCH(qint64, expected);
        for (const auto &w : wordsOfEachKind({ { QStringLiteral("id"), id } }))
            QCOMPARE(w->id, expected);
    }

    void badIdFails_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::newRow("text with letters") << QVariantMap { { QStringLiteral("id"), QStringLiteral("17a") } };
        QTest::newRow("missing") << QVariantMap { { QStringLiteral("word"), QStringLiteral("x") } };
        QTest::newRow("null") << QVariantMap { { QStringLiteral("id"), QVariant() } };
        QTest::newRow("empty text") << QVariantMap { { QStringLiteral("id"), QString() } };
        QTest::newRow("fraction") << QVariantMap { { QStringLiteral("id"), 17.0 } };
        QTest::newRow("padded text") << QVariantMap { { QStringLiteral("id"), QStringLiteral(" 17") } };
        QTest::newRow("hexadecimal") << QVariantMap { { QStringLiteral("id"), QStringLiteral("0x11") } };
    }
    void badIdFails()
    {
        QFETCH(QVariantMap, row);
        QCOMPARE(keyOfFailure([&] { KorvenWord::fromSupabase(row); }), QStringLiteral("id"));
        QCOMPARE(keyOfFailure([&] { SelmirWord::fromSupabase(row); }), QStringLiteral("id"));
        QCOMPARE(keyOfFailure([&] { CustomWord::fromSupabase(row); }), QStringLiteral("id"));
    }

    void korvenRow()
    {
        const auto w = KorvenWord::fromSupabase(
            { { QStringLiteral("id"), 4 }, { QStringLiteral("word"), QStringLiteral("Ӏаь") },
                { QStringLiteral("word1"), QStringLiteral("<b>Ӏаь</b>") },
                { QStringLiteral("translate"), QStringLiteral("зима") },
                { QStringLiteral("translate1"), QStringLiteral("зимний") } });
        QCOMPARE(w->word, QStringLiteral("Ӏаь"));
        QCOMPARE(w->word1, QStringLiteral("<b>Ӏаь</b>"));
        QCOMPARE(w->translation, QStringLiteral("зима"));
        QCOMPARE(w->translation1, std::optional<QString>(QStringLiteral("зимний")));
        QCOMPARE(w->tagIndex, QStringLiteral("Ӏ"));
        QVERIFY(!w->isExpanded);
        QVERIFY(!w->isSaved);
        QCOMPARE(w->listenerCount(), std::size_t(0));
    }

    void missingColumns()
    {
        const QVariantMap row { { QStringLiteral("id"), 1 } };
        const auto k = KorvenWord::fromSupabase(row);
        QCOMPARE(k->word, QString(""));
        QCOMPARE(k->word1, QString(""));
        QCOMPARE(k->translation, QString(""));
        QCOMPARE(k->translation1, std::nullopt);
        QCOMPARE(k->tagIndex, QStringLiteral(" "));
        const auto s = SelmirWord::fromSupabase(row);
        QCOMPARE(s->word, QString(""));
        QCOMPARE(s->translation, QString(""));
        QCOMPARE(s->plural, std::nullopt);
        QCOMPARE(s->example, std::nullopt);
        QCOMPARE(s->tagIndex, QStringLiteral(" "));
        const auto c = CustomWord::fromSupabase(row);
        QCOMPARE(c->word, QString(""));
        QCOMPARE(c->translation, QString(""));
        QCOMPARE(c->tagIndex, QStringLiteral(" "));
        // Null values read as missing ones; an empty headword also indexes under a space.
        const auto n = SelmirWord::fromSupabase({ { QStringLiteral("id"), 1 },
            { QStringLiteral("word"), QString("") }, { QStringLiteral("plural"), QVariant() } });
        QCOMPARE(n->plural, std::nullopt);
        QCOMPARE(n->tagIndex, QStringLiteral(" "));
    }

    void nonTextInTextColumnFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::newRow("korven word") << "korven"
                                     << "word";
        QTest::newRow("korven word1") << "korven"
                                      << "word1";
        QTest::newRow("korven translate") << "korven"
                                          << "translate";
        QTest::newRow("korven translate1") << "korven"
                                           << "translate1";
        QTest::newRow("selmir translation") << "selmir"
                                            << "translation";
        QTest::newRow("selmir plural") << "selmir"
                                       << "plural";
        QTest::newRow("selmir example") << "selmir"
                                        << "example";
        QTest::newRow("selmir pronunciation") << "selmir"
                                              << "pronunciation";
        QTest::newRow("custom word") << "custom"
                                     << "word";
        QTest::newRow("custom translation") << "custom"
                                            << "translation";
    }
    void nonTextInTextColumnFails()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        const QVariantMap row { { QStringLiteral("id"), 1 }, { column, 5 } };
        QCOMPARE(keyOfFailure([&] {
            if (kind == QLatin1String("korven"))
                KorvenWord::fromSupabase(row);
            else if (kind == QLatin1String("selmir"))
                SelmirWord::fromSupabase(row);
            else
                CustomWord::fromSupabase(row);
        }),
            column);
    }

    void pronunciationIsCheckedNotKept()
    {
        const auto s = SelmirWord::fromSupabase(
            { { QStringLiteral("id"), 2 }, { QStringLiteral("pronunciation"), QStringLiteral("[da]") } });
        QCOMPARE(s->id, qint64(2));
    }

    void savedFlagFollowsItsOwnCategory()
    {
        auto f = UserFavourites::fromDocuments({ { QStringLiteral("korven"),
            { { QStringLiteral("ids"), QVariantList { QStringLiteral("12"), QStringLiteral("40") } } } } });
        f.customWords = { FavouritesCategory {},
            FavouritesCategory { { QStringLiteral("40") } } }; // not the first category
        Globals::setUserFavourites(f);
        const QVariantMap row { { QStringLiteral("id"), QStringLiteral("40") } };
        QVERIFY(KorvenWord::fromSupabase(row)->isSaved);
        QVERIFY(!SelmirWord::fromSupabase(row)->isSaved);
        QVERIFY(CustomWord::fromSupabase(row)->isSaved);
        QVERIFY(!KorvenWord::fromSupabase({ { QStringLiteral("id"), 41 } })->isSaved);
        QVERIFY(KorvenWord::isInFavourites(QStringLiteral("12")));
        QVERIFY(!SelmirWord::isInFavourites(QStringLiteral("12")));
        QVERIFY(CustomWord::isInFavourites(QStringLiteral("40")));
    }

    void pureForms()
    {
        const QString shaped = QStringLiteral("<b>ва^ша</b> 2 (брат)");
        const auto s
            = SelmirWord::fromSupabase({ { QStringLiteral("id"), 1 }, { QStringLiteral("word"), shaped } });
        QCOMPARE(s->getPureWord(), QStringLiteral("ваша"));
        const auto k = KorvenWord::fromSupabase({ { QStringLiteral("id"), 1 },
            { QStringLiteral("word1"), shaped }, { QStringLiteral("word"), QStringLiteral("unused") } });
        QCOMPARE(k->getPureWord(), QStringLiteral("ваша 2 (брат)"));
        const auto c
            = CustomWord::fromSupabase({ { QStringLiteral("id"), 1 }, { QStringLiteral("word"), shaped } });
        QCOMPARE(c->getPureWord(), QStringLiteral("ваша"));
    }

    void selmirPureFormDetails_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("pure");
        QTest::newRow("zero stays") << "а10б"
                                    << "а0б";
        QTest::newRow("lazy parentheses") << "а(1)б(2)в"
                                          << "абв";
        QTest::newRow("note across a line break stays open") << "а(б\nв)г"
                                                             << "а(бв)г";
        QTest::newRow("no-break and ideographic spaces") << "а\u00A0б\u3000в\uFEFFг"
                                                         << "абвг";
        QTest::newRow("tab and newline") << "а\tб\nв"
                                         << "абв";
        QTest::newRow("unclosed parenthesis") << "а(б"
                                              << "а(б";
        QTest::newRow("tag with attributes") << "<i class=\"x\">да</i>"
                                             << "да";
    }
    void selmirPureFormDetails()
    {
        QFETCH(QString, word);
        QFETCH(QString, pure);
        QCOMPARE(SelmirWord(1, word, {}, {}, {}, {}, false).getPureWord(), pure);
        QCOMPARE(CustomWord(1, word, {}, {}, false).getPureWord(), pure);
    }

    void changeIsSavedAlwaysNotifies()
    {
        const auto w = KorvenWord::fromSupabase({ { QStringLiteral("id"), 1 } });
        const WordPtr asWord = w;
        QStringList calls;
        auto first = asWord->addListener([&] { calls << QStringLiteral("first:%1").arg(asWord->isSaved); });
        auto second = asWord->addListener([&] { calls << QStringLiteral("second"); });
        asWord->changeIsSaved(true);
        asWord->changeIsSaved(true);
        QCOMPARE(calls, (QStringList { "first:1", "second", "first:1", "second" }));
        first.cancel();
        asWord->changeIsSaved(false);
        QCOMPARE(calls.last(), QStringLiteral("second"));
        QCOMPARE(calls.size(), 5);
        QVERIFY(!w->isSaved);
    }

    void subscriptionMayOutliveTheWord()
    {
        norvind::toolkit::Subscription sub;
        {
            auto w = CustomWord::fromSupabase({ { QStringLiteral("id"), 1 } });
            sub = w->addListener([] {});
            QCOMPARE(w->listenerCount(), std::size_t(1));
        }
        sub.cancel(); // no crash
    }

    void listenerRemovedDuringNotificationIsNotCalled()
    {
        auto w = SelmirWord::fromSupabase({ { QStringLiteral("id"), 1 } });
        int secondCalls = 0;
        norvind::toolkit::Subscription second;
        auto first = w->addListener([&] { second.cancel(); });
        second = w->addListener([&] { ++secondCalls; });
        w->changeIsSaved(true);
        QCOMPARE(secondCalls, 0);
    }

    void verseRow()
    {
        const auto v = Verse::fromSupabase({ { QStringLiteral("text"), QStringLiteral("In the name") },
            { QStringLiteral("reference"), QStringLiteral("1:1") } });
        QCOMPARE(v.text, QStringLiteral("In the name"));
        QCOMPARE(v.reference, std::optional<QString>(QStringLiteral("1:1")));
        QCOMPARE(
            Verse::fromSupabase({ { QStringLiteral("text"), QStringLiteral("t") } }).reference, std::nullopt);
        QCOMPARE(keyOfFailure([] {
            Verse::fromSupabase({ { QStringLiteral("reference"), QStringLiteral("1:1") } });
        }),
            QStringLiteral("text"));
        QCOMPARE(keyOfFailure([] {
            Verse::fromSupabase({ { QStringLiteral("text"), 3 } });
        }),
            QStringLiteral("text"));
        QCOMPARE(keyOfFailure([] {
            Verse::fromSupabase(
                { { QStringLiteral("text"), QStringLiteral("t") }, { QStringLiteral("reference"), 2 } });
        }),
            QStringLiteral("reference"));
    }
};

QTEST_GUILESS_MAIN(TestWordModels)
#include "word_models_test.moc"
