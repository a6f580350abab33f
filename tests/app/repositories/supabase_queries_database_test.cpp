// SupabaseQueries end to end: the start-up's embedded client over the dictionary database that the
// build makes from the starter data, with concrete words of each table and function.
#include "repositories/supabase_queries.h"

#include "core/backend_wiring.h"
#include "core/supabase_config.h"
#include "utils/globals.h"

#include "support/wait_task.h"

#include <QTest>

using namespace norvind;
using namespace norvind::app;
using norvind::testing::wait;

class SupabaseQueriesDatabaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // All queries go to the embedded client over the local dictionary.sqlite3 in the directory
    // named by NORVIND_DATA_DIR. Favourites start empty, so only records fetched as saved come
    // back marked as saved.
    void initTestCase()
    {
        installEmbeddedBackends();
        SupabaseConfig::setClient(supabase::createClient(
            QStringLiteral("file:dictionary.sqlite3"), QString(), qEnvironmentVariable("NORVIND_DATA_DIR")));
        Globals::setUserFavourites(UserFavourites::empty());
    }

    void pagesAndLetters()
    {
        const KorvenWords first = wait(SupabaseQueries::getKorvenWords(0, 60));
        QCOMPARE(first.size(), 60);
        // The first argument is an offset and the second a count, so offset 59 starts at index 59,
        // which is the last of the first 60.
        const KorvenWords next = wait(SupabaseQueries::getKorvenWords(59, 2));
        QCOMPARE(next.size(), 2);
        QCOMPARE(next.at(0)->id, first.last()->id); // row 59 of the same order
        // Alphabetical: carets and capitals do not move a word ahead, the palochka ends the list.
        QCOMPARE(first.at(0)->word1, QStringLiteral("а^га"));
        QCOMPARE(first.at(1)->word1, QStringLiteral("а^дам"));
        QCOMPARE(first.at(2)->word1, QStringLiteral("аз"));
        const SelmirWords selmir = wait(SupabaseQueries::getSelmirWords(0, 100));
        QCOMPARE(selmir.at(0)->word, QStringLiteral("Ага"));
        QCOMPARE(selmir.at(4)->word, QStringLiteral("А^лапа (д)"));
        const SelmirWords selmirEnd = wait(SupabaseQueries::getSelmirWords(530, 100));
        QCOMPARE(selmirEnd.last()->word, QStringLiteral("Ӏуьрг (д)"));

        // The letter filters match the start of the word; Selmir words match a lowercase letter
        // against capitalised entries.
        const KorvenWords letterA = wait(SupabaseQueries::getKorvenWordsByLetter(QStringLiteral("а"), 0));
        QVERIFY(!letterA.isEmpty());
        for (const auto &word : letterA)
            QVERIFY2(word->word1.startsWith(u'а'), qPrintable(word->word1));
        const SelmirWords selmirA = wait(SupabaseQueries::getSelmirWordsByLetter(QStringLiteral("а"), 0));
        QVERIFY(!selmirA.isEmpty());
        for (const auto &word : selmirA)
            QVERIFY2(word->word.startsWith(u'А'), qPrintable(word->word)); // ignoring case
        // "%" and "_" are taken literally rather than as LIKE wildcards, so they match nothing.
        QVERIFY(wait(SupabaseQueries::getSelmirWordsByLetter(QStringLiteral("%"), 0)).isEmpty());
        QVERIFY(wait(SupabaseQueries::getKorvenWordsByLetter(QStringLiteral("_"), 0)).isEmpty());

        QCOMPARE(wait(SupabaseQueries::getCustomWords()).size(), 50);
        // Expressions come in pages of 80: offset 0 gives 80 and offset 80 gives the remaining 20.
        QCOMPARE(wait(SupabaseQueries::getExpressions(0)).size(), 80);
        QCOMPARE(wait(SupabaseQueries::getExpressions(80)).size(), 20);
        QCOMPARE(wait(SupabaseQueries::getProverbs(0)).size(), 40);
        QVERIFY(!wait(SupabaseQueries::getProverbsByLetter(QStringLiteral("Д"), 0)).isEmpty());
    }

    void savedIds()
    {
        // The non-numeric id "abc" finds nothing, so only the words for "4" and "10" come back,
        // both marked saved.
        const KorvenWords saved = wait(SupabaseQueries::getKorvenSavedWords(
            { QStringLiteral("4"), QStringLiteral("abc"), QStringLiteral("10") }));
        QCOMPARE(saved.size(), 2);
        QVERIFY(saved.at(0)->isSaved && saved.at(1)->isSaved);
        QCOMPARE(wait(SupabaseQueries::getSavedProverbs({ QStringLiteral("1") })).size(), 1);
        QCOMPARE(
            wait(SupabaseQueries::getSavedExpressions({ QStringLiteral("1"), QStringLiteral("2") })).size(),
            2);
    }

    void searches()
    {
        // An exact match comes first, followed by longer words sharing the prefix.
        const KorvenWords korven = wait(SupabaseQueries::searchKorvenWord(QStringLiteral("ала")));
        QVERIFY(korven.size() >= 2);
        QCOMPARE(korven.at(0)->word, QStringLiteral("ала"));
        QCOMPARE(korven.at(1)->word, QStringLiteral("алапа"));

        const SelmirWords selmir = wait(SupabaseQueries::searchSelmirWord(QStringLiteral("Ала")));
        QVERIFY(selmir.size() >= 2);
        QCOMPARE(selmir.at(0)->word, QStringLiteral("Ала (олу)"));
        QCOMPARE(selmir.at(1)->word, QStringLiteral("А^лапа (д)"));

        // Stress marks of the Korven translations do not hide the word.
        const KorvenWords money
            = wait(SupabaseQueries::searchKorvenWordBetweenTranslations(QStringLiteral("деньги")));
        QVERIFY(!money.isEmpty());
        QCOMPARE(money.at(0)->word, QStringLiteral("ахча"));
        const KorvenWords salary
            = wait(SupabaseQueries::searchKorvenWordBetweenTranslations(QStringLiteral("жалованье")));
        QVERIFY(!salary.isEmpty());
        QCOMPARE(salary.at(0)->word, QStringLiteral("алапа"));

        const SelmirWords eagle
            = wait(SupabaseQueries::searchSelmirWordBetweenTranslations(QStringLiteral("орёл")));
        QVERIFY(!eagle.isEmpty());
        QCOMPARE(eagle.at(0)->word, QStringLiteral("Аьрзу"));

        // A misspelt query still finds the closest word, and the result is not marked saved
        // because the favourites are empty.
        const KorvenWords similar = wait(SupabaseQueries::searchKorvenSimilarWords(QStringLiteral("алапо")));
        QVERIFY(!similar.isEmpty());
        QCOMPARE(similar.at(0)->word, QStringLiteral("алапа"));
        QVERIFY(!similar.at(0)->isSaved);
        const SelmirWords similarSelmir
            = wait(SupabaseQueries::searchSelmirSimilarWords(QStringLiteral("ахчча")));
        QVERIFY(!similarSelmir.isEmpty());
        QCOMPARE(similarSelmir.at(0)->word, QStringLiteral("Ахча (д)"));

        const CustomWords custom = wait(SupabaseQueries::searchCustomWord(QStringLiteral("болх")));
        QVERIFY(!custom.isEmpty());
        QCOMPARE(custom.at(0)->word, QStringLiteral("болх (б)"));
        const CustomWords work
            = wait(SupabaseQueries::searchCustomWordBetweenTranslations(QStringLiteral("работа")));
        QVERIFY(!work.isEmpty());
        QCOMPARE(work.at(0)->word, QStringLiteral("болх (б)"));
        const CustomWords similarCustom
            = wait(SupabaseQueries::searchCustomSimilarWords(QStringLiteral("болкх")));
        QVERIFY(!similarCustom.isEmpty());
        QCOMPARE(similarCustom.at(0)->word, QStringLiteral("болх (б)"));

        // The spaces around the query do not prevent a match.
        const QList<Verse> verses = wait(SupabaseQueries::searchQuranicVerses(QStringLiteral(" терпении ")));
        QVERIFY(!verses.isEmpty());
        QCOMPARE(verses.at(0).reference, QStringLiteral("2:153 (Аль-Бакара)"));
    }

    void candidates()
    {
        const QList<DictEntry> entries
            = wait(SupabaseQueries::searchCandidates({ { QStringLiteral("деньги"), 0.9, {} } }));
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.at(0).che, QStringLiteral("Ахча (д)"));
        // The entry's score is twice the weight of 0.9 given to the candidate label.
        QCOMPARE(entries.at(0).score, 2 * 0.9);
        QCOMPARE(entries.at(0).matchedLabel, QStringLiteral("деньги"));
    }
};

QTEST_GUILESS_MAIN(SupabaseQueriesDatabaseTest)
#include "supabase_queries_database_test.moc"
