// The dictionary database functions over a small fixture built by the data build: what each finds
// for concrete words, in which order, and that hostile search text is only ever a value.
#include <dictionary/dictionary_procedures.h>
#include <dictionary/dictionary_schema.h>
#include <dictionary/search_keys.h>
#include <dictionary/tsv_import.h>

#include <supabase/embedded_client.h>
#include <supabase/sqlite_rows.h>

#include "support/similar_words_reference.h"
#include "support/wait_task.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace norvind;
using norvind::testing::wait;
using supabase::Rows;

namespace {

// Every RPC function under test, eleven in all; the argument, noise and hostile-text tests loop
// over this list, so a function added to the registry but left out here goes unchecked by them.
const QStringList kFunctions {
    QStringLiteral("search_korven_word"),
    QStringLiteral("search_selmir_word"),
    QStringLiteral("search_custom_word"),
    QStringLiteral("search_korven_translations"),
    QStringLiteral("search_selmir_translations"),
    QStringLiteral("search_custom_translations"),
    QStringLiteral("search_korven_similar"),
    QStringLiteral("search_selmir_similar"),
    QStringLiteral("search_custom_similar"),
    QStringLiteral("search_quran"),
    QStringLiteral("search_by_russian_label"),
};

// search_by_russian_label takes its text under "label" and every other function takes it under
// "search_term"; call() and the ranking test both rely on this to name the argument.
QString argumentName(const QString &function)
{
    return function == QLatin1String("search_by_russian_label") ? QStringLiteral("label")
                                                                : QStringLiteral("search_term");
}

// Collects the id column as qint64 in row order, so tests can compare ordered lists, where {1, 6}
// and {6, 1} are different results.
QList<qint64> ids(const Rows &rows)
{
    QList<qint64> result;
    for (const supabase::Row &row : rows)
        result << row.value(QStringLiteral("id")).toLongLong();
    return result;
}

} // namespace

// Most tests query one database built from the checked-in fixture and shared through client_; the
// ranking and similar-word tests each build their own small database with buildDatabase and open
// their own client over the same registry_.
class DictionaryFunctionsTest : public QObject {
    Q_OBJECT

private:
    // Holds the fixture database and every database buildDatabase makes, so all of them are
    // removed together when the test object is destroyed.
    QTemporaryDir dir_;
    // Filled once in initTestCase; the shared client, the per-test clients and the direct
    // procedure lookup in similarWordsEqualComparingEveryKey all read the same registrations.
    supabase::ProcedureRegistry registry_;
    // Created only after the procedures are registered, so that its RPC calls can find them.
    std::unique_ptr<supabase::EmbeddedClient> client_;

    // A database built from the given table files (first line the columns, one row a line).
    QString buildDatabase(const QList<std::pair<QString, QStringList>> &tables)
    {
        // A counter shared by every call, giving each build its own directory (data1, data2, …),
        // so data rows of the same test never write into one another's tables.
        static int count = 0;
        const QString data = dir_.filePath(QStringLiteral("data%1").arg(++count));
        QDir().mkpath(data);
        for (const auto &[table, lines] : tables) {
            QFile file(QDir(data).filePath(table + QStringLiteral(".tsv")));
            // A file that cannot be written stops the whole run, since a half-written table would
            // make every later comparison meaningless.
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write a table file");
            // Lines are joined with '\n' and one more '\n' is added, so the last row also ends in
            // a newline; the text is written as UTF-8.
            file.write((lines.join(u'\n') + u'\n').toUtf8());
        }
        // The database sits beside its source directory, for example data3.sqlite3 next to data3.
        const QString database = data + QStringLiteral(".sqlite3");
        backend::dictionary::buildDictionary(data, database);
        return database;
    }

    // Sends the term under the name argumentName gives the function and blocks until the task
    // ends; wait lets errors through as exceptions, which aMissingArgumentFails and the try blocks
    // below rely on.
    Rows call(const QString &function, const QVariant &term)
    {
        return wait(client_->rpc(function, { { argumentName(function), term } }));
    }
    // Counts rows through the client, selecting only the id column, so the hostile-text test can
    // check that a table still holds its rows.
    int rowCount(const QString &table)
    {
        supabase::TableQuery query;
        query.table = table;
        query.columns = { QStringLiteral("id") };
        return int(wait(client_->select(query)).size());
    }

private Q_SLOTS:
    // NORVIND_SOURCE_DIR locates the fixture tables in the source tree; the database must be built
    // and the procedures registered before the client is created over them.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        const QString fixture = QDir(qEnvironmentVariable("NORVIND_SOURCE_DIR"))
                                    .filePath(QStringLiteral("tests/backend/dictionary/fixture"));
        const QString database = dir_.filePath(QStringLiteral("dictionary.sqlite3"));
        backend::dictionary::buildDictionary(fixture, database);
        backend::dictionary::registerDictionaryProcedures(registry_);
        client_ = std::make_unique<supabase::EmbeddedClient>(database, registry_);
    }

    // Each row names a function, a term and the exact ids expected, in order; an empty list means
    // the search must find nothing.
    void findsConcreteWords_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QList<qint64>>("expected");
        using Ids = QList<qint64>;
        // Word functions: the pure headword begins with the term, ignoring case; key order puts
        // the equal headword first.
        QTest::newRow("korven word, tags ignored") << "search_korven_word"
                                                   << "дош" << Ids { 1, 6 };
        QTest::newRow("korven word, any case") << "search_korven_word"
                                               << "ДОШ" << Ids { 1, 6 };
        QTest::newRow("korven word, carets ignored") << "search_korven_word"
                                                     << "дошам" << Ids { 6 };
        QTest::newRow("korven word, palochka either case") << "search_korven_word"
                                                           << "ӏи" << Ids { 3 };
        QTest::newRow("korven word, no match") << "search_korven_word"
                                               << "хьо" << Ids {};
        QTest::newRow("selmir word, prefix") << "search_selmir_word"
                                             << "Да" << Ids { 2, 3, 1 };
        QTest::newRow("selmir word, digits and notes ignored") << "search_selmir_word"
                                                               << "дац" << Ids { 1 };
        QTest::newRow("custom word") << "search_custom_word"
                                     << "сала" << Ids { 3, 1 };
        // Translation functions: the term as a whole word of a translation.
        QTest::newRow("korven translation") << "search_korven_translations"
                                            << "знание" << Ids { 3 };
        QTest::newRow("korven second translation") << "search_korven_translations"
                                                   << "дош" << Ids { 2 };
        QTest::newRow("korven translation after a line break") << "search_korven_translations"
                                                               << "бытие" << Ids { 7 };
        QTest::newRow("korven translation, whole words only") << "search_korven_translations"
                                                              << "сло" << Ids {};
        QTest::newRow("selmir translation") << "search_selmir_translations"
                                            << "Ребёнок" << Ids { 5 };
        QTest::newRow("selmir translation, short word") << "search_selmir_translations"
                                                        << "не" << Ids { 1 };
        QTest::newRow("custom translation") << "search_custom_translations"
                                            << "мир" << Ids { 2 };
        // Similar functions: within edit distance 1, or 2 for terms of six letters or more, closest first.
        QTest::newRow("korven similar") << "search_korven_similar"
                                        << "дощ" << Ids { 1, 5 };
        // "дахра" has five letters, below the six that allow distance 2, so only headwords one
        // edit away may appear.
        QTest::newRow("selmir similar, short term: distance 1 only") << "search_selmir_similar"
                                                                     << "дахра" << Ids { 3 };
        // "дешанш" has six letters, so distance 2 is allowed; this row expects the match through a
        // swap of neighbouring letters.
        QTest::newRow("korven similar, long term: a transposition") << "search_korven_similar"
                                                                    << "дешанш" << Ids { 2 };
        QTest::newRow("custom similar") << "search_custom_similar"
                                        << "салм" << Ids { 1 };
        QTest::newRow("custom similar, too far") << "search_custom_similar"
                                                 << "мир" << Ids {};
        // Verses and labels.
        QTest::newRow("quran") << "search_quran"
                               << "Аллаху" << Ids { 2 };
        QTest::newRow("quran, escaped text") << "search_quran"
                                             << "путь" << Ids { 3 };
        QTest::newRow("label") << "search_by_russian_label"
                               << "стол" << Ids { 6 };
        QTest::newRow("label, phrase") << "search_by_russian_label"
                                       << "мир, свет" << Ids { 7 };
    }
    // Compares whole ordered lists, so a missing id, an extra id and a wrong order all fail.
    void findsConcreteWords()
    {
        QFETCH(QString, function);
        QFETCH(QString, term);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(ids(call(function, term)), expected);
    }

    // Checks that rows come back with their table's columns and values intact, rather than only
    // ids.
    void rowsCarryTheTableColumns()
    {
        const Rows selmir = call(QStringLiteral("search_selmir_word"), QStringLiteral("бер"));
        QCOMPARE(selmir.size(), 1);
        // Compares the entire row, so a column that is added, dropped or renamed fails here.
        QCOMPARE(selmir.at(0),
            (supabase::Row { { QStringLiteral("id"), qint64(5) },
                { QStringLiteral("word"), QStringLiteral("бер") },
                { QStringLiteral("translation"), QStringLiteral("ребёнок, дитя") },
                { QStringLiteral("plural"), QStringLiteral("бераш") },
                { QStringLiteral("pronunciation"), QStringLiteral("[бер]") } }));
        const Rows korven = call(QStringLiteral("search_korven_similar"), QStringLiteral("дахар"));
        // The newline inside the translation survives the search unchanged.
        QCOMPARE(korven.at(0).value(QStringLiteral("translate")), QVariant(QStringLiteral("жизнь\nбытие")));
        QCOMPARE(korven.at(0).keys(),
            (QStringList { QStringLiteral("id"), QStringLiteral("translate"), QStringLiteral("word"),
                QStringLiteral("word1") }));
        // The term has spaces around it and must still find the verse.
        const Rows verses = call(QStringLiteral("search_quran"), QStringLiteral("  миров "));
        QCOMPARE(verses.at(0).value(QStringLiteral("text")),
            QVariant(QStringLiteral("Хвала Аллаху, Господу миров,")));
        QCOMPARE(verses.at(0).value(QStringLiteral("reference")), QVariant(QStringLiteral("1:2")));
        const Rows labels = call(QStringLiteral("search_by_russian_label"), QStringLiteral("жизнь"));
        QCOMPARE(labels.at(0).keys(),
            (QStringList { QStringLiteral("id"), QStringLiteral("translation"), QStringLiteral("word") }));
    }

    // A word found in many entries is answered from the ranking the build made once: the same
    // rows, in the same order, as ranking every match; a rarer word is ranked at the search.
    void commonWordsAnswerAsRankingEveryMatch_data()
    {
        // index names the full-text table behind the function; rankedByTheBuild says whether the
        // build's precomputed ranking table must hold the term.
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("rankedByTheBuild");
        QTest::newRow("translations") << "search_custom_translations"
                                      << "вода"
                                      << "custom_words_fts" << true;
        QTest::newRow("translations, other case") << "search_custom_translations"
                                                  << "Вода,"
                                                  << "custom_words_fts" << true;
        QTest::newRow("translations, rare word") << "search_custom_translations"
                                                 << "редкое"
                                                 << "custom_words_fts" << false;
        QTest::newRow("translations, phrase") << "search_custom_translations"
                                              << "вода слово"
                                              << "custom_words_fts" << false;
        QTest::newRow("label") << "search_by_russian_label"
                               << "слово"
                               << "selmir_telvar_fts" << true;
        QTest::newRow("verses") << "search_quran"
                                << "свет"
                                << "verses_fts" << true;
    }
    // Builds a database in which every entry contains "вода", runs the function, then ranks every
    // match directly in SQL and requires the same ids in the same order. It also checks whether
    // the answer could come from the build's table.
    void commonWordsAnswerAsRankingEveryMatch()
    {
        QFETCH(QString, function);
        QFETCH(QString, term);
        QFETCH(QString, index);
        QFETCH(bool, rankedByTheBuild);
        // Lengths and repetitions vary, so that BM25 orders the matches neither by id nor by length.
        QStringList custom { QStringLiteral("id\tword\ttranslation") };
        QStringList selmir { QStringLiteral("id\tword\ttranslation") };
        QStringList verses { QStringLiteral("id\ttext\treference") };
        // The loop makes kRankedTermDocuments + 60 entries, all containing "вода", so that word
        // occurs in more entries than kRankedTermDocuments.
        for (int id = 1; id <= backend::dictionary::kRankedTermDocuments + 60; ++id) {
            QString text = QStringLiteral("вода");
            // Adds id * 7 % 11 copies of " слово", between 0 and 10; for example id 2 gives 14 %
            // 11 = 3 copies, and id 1 gives 7.
            for (int i = 0; i < id * 7 % 11; ++i)
                text += QStringLiteral(" слово");
            // Every third entry has "вода" twice, which changes its term frequency for BM25.
            if (id % 3 == 0)
                text += QStringLiteral(" вода");
            // Only every fortieth entry has "редкое", which keeps it a rare word.
            if (id % 40 == 0)
                text += QStringLiteral(" редкое");
            // The same text feeds all three tables; verses also gain " свет", so that word is in
            // every verse.
            custom << QStringLiteral("%1\tслов%1\t%2").arg(id).arg(text);
            selmir << QStringLiteral("%1\tСлов%1\t%2").arg(id).arg(text);
            verses << QStringLiteral("%1\t%2 свет\t1:%1").arg(id).arg(text);
        }
        const QString database = buildDatabase({ { QStringLiteral("custom_words"), custom },
            { QStringLiteral("selmir_telvar"), selmir }, { QStringLiteral("verses"), verses } });
        // A client over the new database, sharing the registry filled in initTestCase.
        supabase::EmbeddedClient client(database, registry_);
        const Rows rows = wait(client.rpc(function, { { argumentName(function), term } }));

        // The reference ranking is computed on a separate read-only connection, independent of the
        // client.
        sqlite3 *db = nullptr;
        QCOMPARE(
            sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const QString &fts = index;
        // Ranks every match by FTS5 rank, with rowid breaking ties, and keeps 20 verses or 50
        // other rows; because the test uses equality, the function must return exactly this
        // prefix.
        const Rows all = supabase::queryRows(db,
            QStringLiteral("SELECT rowid AS id FROM %1 WHERE %1 MATCH ?1 ORDER BY rank, rowid LIMIT ?2")
                .arg(fts),
            { backend::dictionary::ftsPhrase(term), fts == QLatin1String("verses_fts") ? 20 : 50 });
        // The build's ranking table is looked up by the term lowercased with commas removed, so
        // "Вода," looks up "вода", while "вода слово" has no row.
        const Rows ranked
            = supabase::queryRows(db, QStringLiteral("SELECT id FROM %1_top WHERE term = ?1").arg(fts),
                { term.toLower().remove(u',') });
        // The connection is closed before any check, because a failing QCOMPARE returns from the
        // function and would otherwise leave it open.
        sqlite3_close(db);
        // Without this, an empty answer and an empty reference would pass as equal.
        QVERIFY(!all.isEmpty());
        QCOMPARE(ids(rows), ids(all));
        QCOMPARE(!ranked.isEmpty(), rankedByTheBuild);
    }

    // A short typo with a crowded neighbourhood: every neighbour is ranked before the cap (a key as
    // long as the term first), and a key shared by many entries does not crowd out the others.
    void similarWordsKeepTheBestDistinctHeadwords()
    {
        // Builds a crowded neighbourhood for "бох": kSimilarLimit + 10 entries of "аох", one
        // "бах", five "бо" and one "бохдаш", which is too far for a three-letter term.
        QStringList custom { QStringLiteral("id\tword\ttranslation") };
        int id = 0;
        for (int i = 0; i < backend::dictionary::kSimilarLimit + 10; ++i)
            custom << QStringLiteral("%1\tаох\tx").arg(++id);
        custom << QStringLiteral("%1\tбах\tx").arg(++id);
        for (int i = 0; i < 5; ++i)
            custom << QStringLiteral("%1\tбо\tx").arg(++id);
        custom << QStringLiteral("%1\tбохдаш\tx").arg(++id); // too far
        const QString database = buildDatabase({ { QStringLiteral("custom_words"), custom } });
        supabase::EmbeddedClient client(database, registry_);
        const Rows rows = wait(client.rpc(QStringLiteral("search_custom_similar"),
            { { QStringLiteral("search_term"), QStringLiteral("бох") } }));
        QStringList words;
        for (const supabase::Row &row : rows)
            words << row.value(QStringLiteral("word")).toString();
        // More "аох" entries exist than the cap alone could hold, so the result must be cut to
        // exactly kSimilarLimit rows.
        QCOMPARE(rows.size(), backend::dictionary::kSimilarLimit);
        QCOMPARE(words.count(QStringLiteral("бах")), 1);
        QCOMPARE(words.count(QStringLiteral("бо")), 5);
        // "бах" has the term's length and comes right after the last "аох"; the shorter "бо" keys
        // follow it and close the list.
        QCOMPARE(words.indexOf(QStringLiteral("бах")), words.lastIndexOf(QStringLiteral("аох")) + 1);
        QCOMPARE(words.last(), QStringLiteral("бо"));
    }

    // The indexed search answers exactly what comparing the term with every key answers, on words
    // made to sit on the edges: a key shared by more entries than the cap, an empty key, the
    // palochka in either case, ties at every distance, keys around the longest indexed length, and
    // terms made from every key by one deletion, substitution, transposition or insertion.
    void similarWordsEqualComparingEveryKey()
    {
        // Headwords meant to sit on edge cases, including the palochka written in several forms
        // and near-misses of "дахар" and "бохдаш" at one and two edits.
        QStringList words { QStringLiteral("(примечание)"), QStringLiteral("а"), QStringLiteral("б"),
            QStringLiteral("я"), QStringLiteral("ба"), QStringLiteral("аб"), QStringLiteral("бах"),
            QStringLiteral("аох"), QStringLiteral("гӀа"), QStringLiteral("гӏа"), QStringLiteral("ГӀа"),
            QStringLiteral("гӀо"), QStringLiteral("кӀа"), QStringLiteral("ӀаӀ"), QStringLiteral("дахар"),
            QStringLiteral("дохар"), QStringLiteral("духар"), QStringLiteral("дахир"), QStringLiteral("ахар"),
            QStringLiteral("дахарш"), QStringLiteral("дaхарш"), QStringLiteral("бохдаш"),
            QStringLiteral("бахдаш"), QStringLiteral("бохдащ"), QStringLiteral("обхдаш"),
            QStringLiteral("бохдша"), QStringLiteral("бохдашхо"), QStringLiteral("аьхкенан"),
            QStringLiteral("ахкьенан") };
        // Runs of "д" ending in "а" with total lengths 63 to 67; for example, length 64 is 63 "д"
        // followed by "а".
        for (const int length : { 63, 64, 65, 66, 67 })
            words << QString(length - 1, u'д') + u'а';
        QStringList custom { QStringLiteral("id\tword\ttranslation") };
        int id = 0;
        for (const QString &word : words)
            custom << QStringLiteral("%1\t%2\tx").arg(++id).arg(word);
        // "бох" is shared by five more entries than the cap, so the reference list for "бох" is
        // already full on that key alone.
        for (int i = 0; i < backend::dictionary::kSimilarLimit + 5; ++i)
            custom << QStringLiteral("%1\tбох\tx").arg(++id);
        // Three extra entries each for "бо" and "дахар" create ties between equal keys.
        for (int i = 0; i < 3; ++i) {
            custom << QStringLiteral("%1\tбо\tx").arg(++id);
            custom << QStringLiteral("%1\tдахар\tx").arg(++id);
        }
        const QString database = buildDatabase({ { QStringLiteral("custom_words"), custom } });

        // Fixed terms first: empty, a lone space, palochka forms, the term "бох", long "д" runs
        // around the indexed length, and one term that matches nothing.
        QStringList terms { QString(), QStringLiteral(" "), QStringLiteral("Ӏ"), QStringLiteral("ӏ"),
            QStringLiteral("ГӀА"), QStringLiteral("гIа"), QStringLiteral("бох"), QString(66, u'д'),
            QString(67, u'д'), QString(65, u'д') + QStringLiteral("аа"), QStringLiteral("x") };
        // Each word adds its search key and, for keys of up to 10 characters, every one-edit
        // variant. For the key "ба" these are "а", "аа", "Ӏа", "хба" and "аб", then "б", "ба",
        // "бӀ" and "бха", and finally "бах".
        for (const QString &word : words) {
            const QString key
                = backend::dictionary::searchKey(backend::dictionary::HeadwordKind::Custom, word);
            terms << key;
            if (key.size() > 10)
                continue;
            for (int i = 0; i < key.size(); ++i) {
                terms << QString(key).remove(i, 1) << QString(key).replace(i, 1, u'а')
                      << QString(key).replace(i, 1, QChar(0x04C0)) << QString(key).insert(i, u'х');
                if (i + 1 < key.size())
                    terms << key.left(i) + key.at(i + 1) + key.at(i) + key.mid(i + 2);
            }
            terms << key + u'х';
        }
        // Duplicates are dropped, keeping each term's first position, so that no term is checked
        // twice.
        terms.removeDuplicates();

        sqlite3 *db = nullptr;
        QCOMPARE(
            sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // Registers the client's SQL functions on this raw connection, since the procedure below
        // runs on it directly.
        supabase::registerSqlFunctions(db);
        // Closes the connection on every exit, including an early return from a failing QCOMPARE.
        const auto close = qScopeGuard([db] { sqlite3_close(db); });
        // The reference compares the term with every key of the third entry of wordTables(), which
        // this test pairs with search_custom_similar.
        const testing::SimilarWordsReference reference(db, backend::dictionary::wordTables().at(2));
        // The procedure is taken from the registry and called with the raw connection, bypassing
        // the client.
        const supabase::Procedure similar = *registry_.find(QStringLiteral("search_custom_similar"));
        int found = 0;
        for (const QString &term : terms) {
            const QList<qint64> expected = reference.ids(term);
            QCOMPARE(ids(similar(db, { { QStringLiteral("search_term"), term } })), expected);
            found += expected.isEmpty() ? 0 : 1;
        }
        // The terms do find words, in full lists and with ties.
        QVERIFY(found > terms.size() / 2);
        // The reference for "бох" fills the cap, so the cut at kSimilarLimit is exercised.
        QCOMPARE(reference.ids(QStringLiteral("бох")).size(), backend::dictionary::kSimilarLimit);
    }

    // "term" is neither "search_term" nor "label", so every function is called without its
    // argument and must throw DatabaseError.
    void aMissingArgumentFails()
    {
        for (const QString &function : kFunctions) {
            QVERIFY_THROWS_EXCEPTION(supabase::DatabaseError,
                wait(client_->rpc(function, { { QStringLiteral("term"), QStringLiteral("дош") } })));
        }
    }

    // Lone surrogates and control characters are removed before any bound or match is built, the
    // same way for every function: the text then finds exactly what its clean form finds.
    void noiseCharactersAreRemovedOnce_data()
    {
        QTest::addColumn<QString>("noisy");
        QTest::addColumn<QString>("clean");
        // Unpaired surrogates: a high surrogate with no low surrogate after it, and a low
        // surrogate with no high one before it.
        const QChar high(0xD800);
        const QChar low(0xDC00);
        QTest::newRow("lone high surrogate after a word") << QStringLiteral("дош") + high << "дош";
        QTest::newRow("lone high surrogate inside a word") << QStringLiteral("д") + high + "ош"
                                                           << "дош";
        QTest::newRow("lone low surrogate inside a word") << QStringLiteral("да") + low + "хар"
                                                          << "дахар";
        // A lone surrogate with nothing else must behave like empty text.
        QTest::newRow("lone surrogate alone") << QString(high) << "";
        QTest::newRow("NUL after a word") << QStringLiteral("Аллаху") + QChar(0) << "Аллаху";
        QTest::newRow("NUL inside a word") << QStringLiteral("зна") + QChar(0) + "ние"
                                           << "знание";
        // U+0001, U+001F, U+007F and U+0085 spread around and inside "стол".
        QTest::newRow("other control characters") << QStringLiteral("\x01сто\x1fл\x7f\u0085") << "стол";
    }
    // For every function, the noisy text must give the same ids in the same order as the clean
    // text; an exception becomes a failure that names the function.
    void noiseCharactersAreRemovedOnce()
    {
        QFETCH(QString, noisy);
        QFETCH(QString, clean);
        for (const QString &function : kFunctions) {
            try {
                QCOMPARE(ids(call(function, noisy)), ids(call(function, clean)));
            } catch (const std::exception &e) {
                QFAIL(qPrintable(function + QStringLiteral(": ") + QString::fromUtf8(e.what())));
            }
        }
    }

    // Quotes, LIKE wildcards, SQL and full-text syntax, very long text, decoded bad bytes and
    // blank input; none of these is a word of the fixture.
    void hostileTextIsOnlyAValue_data()
    {
        QTest::addColumn<QString>("term");
        QTest::newRow("single quote") << "'";
        QTest::newRow("double quote") << "\"";
        QTest::newRow("percent") << "%";
        QTest::newRow("underscore") << "_";
        QTest::newRow("backslash") << "\\";
        // This names a real table, which the row counts at the end of the test check is still
        // intact.
        QTest::newRow("SQL") << "'; DROP TABLE korven_telvar; --";
        QTest::newRow("SQL after a word") << "дош' OR 1=1 --";
        QTest::newRow("full-text syntax") << "дош\" OR \"слово";
        QTest::newRow("full-text operators") << "NEAR(дош слово) * ^ :";
        QTest::newRow("10000 characters") << QString(10000, u'д');
        // QString::fromUtf8 turns the invalid bytes into replacement characters before the term
        // reaches any function.
        QTest::newRow("invalid UTF-8") << QString::fromUtf8("\xff\xfe\xd0\x28");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
    }
    // Every function must return no rows and throw nothing; afterwards both tables must still hold
    // their seven fixture rows.
    void hostileTextIsOnlyAValue()
    {
        QFETCH(QString, term);
        for (const QString &function : kFunctions) {
            try {
                const Rows rows = call(function, term);
                // None of these texts is a word of the fixture.
                QVERIFY2(rows.isEmpty(), qPrintable(function));
            } catch (const std::exception &e) {
                QFAIL(qPrintable(function + QStringLiteral(": ") + QString::fromUtf8(e.what())));
            }
        }
        // Seven rows in each table shows that no term was run as a statement.
        QCOMPARE(rowCount(QStringLiteral("korven_telvar")), 7);
        QCOMPARE(rowCount(QStringLiteral("selmir_telvar")), 7);
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(DictionaryFunctionsTest)
#include "dictionary_functions_test.moc"
