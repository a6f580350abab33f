// SupabaseQueries against a recording client: the requests each operation sends (tables, columns,
// filters, orders, ranges, saved ids, function arguments and their cleaning), the records made from
// the rows, and the ranking of the scanner's candidates.
#include "repositories/supabase_queries.h"

#include "core/supabase_config.h"
#include "models/model_error.h"
#include "utils/globals.h"

#include "support/wait_task.h"

#include <QTest>

#include <functional>

using namespace norvind;
using namespace norvind::app;
using norvind::testing::wait;
using supabase::Row;
using supabase::Rows;
using supabase::TableQuery;

namespace {

// Records every request and answers with the rows its handlers give.
class RecordingClient : public supabase::SupabaseClient {
public:
    // Each TableQuery handed to select, in call order; tests read its size to check that an
    // operation sent exactly one request, or none, and read first() to check that request's table,
    // columns, filters, order and range.
    QList<TableQuery> selects;
    // Each rpc as a pair of function name and argument map, in call order; the candidate tests
    // read it to check that there is one call per label and which label each call carried.
    QList<std::pair<QString, QVariantMap>> calls;
    // By default every select answers no rows; tests swap in a handler per case, and a handler
    // that throws (as in pagesFailWithTheirRows) stands for a failing request.
    std::function<Rows(const TableQuery &)> tableRows = [](const TableQuery &) { return Rows {}; };
    // Same role for rpc: the handler sees the function name and arguments, so one test can answer
    // different searches or labels differently, or throw for one label.
    std::function<Rows(const QString &, const QVariantMap &)> functionRows
        = [](const QString &, const QVariantMap &) { return Rows {}; };

    // Returns a coroutine so SupabaseQueries awaits it as it would a real request; the test side
    // drives it to completion through wait.
    QCoro::Task<Rows> select(TableQuery query) override
    {
        // The query is stored before the handler runs, so a query whose handler throws is still
        // counted.
        selects << query;
        co_return tableRows(query);
    }
    QCoro::Task<Rows> rpc(QString function, QVariantMap arguments) override
    {
        // The call is recorded before the handler runs, which is why
        // candidatesFailOnTheFirstFailingLabel counts 2 calls: the one for "a" and the failing one
        // for "b".
        calls << std::pair { function, arguments };
        co_return functionRows(function, arguments);
    }
};

// A korven_telvar row with id, word, word1 and a fixed translate, and with no translate1 column;
// similarWordsStartUnsavedWithTheirIndexLetter relies on that absence when it expects translation1
// to be nullopt.
Row korvenRow(qint64 id, const QString &word, const QString &word1)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("word"), word },
        { QStringLiteral("word1"), word1 }, { QStringLiteral("translate"), QStringLiteral("перевод") } };
}

// A row in the shape search_by_russian_label answers with: "word" becomes the entry's che text
// (see the " стол " check in candidatesKeepEachIdsBestScore) and "translation" is the text that
// candidate scoring compares with the label.
Row labelRow(qint64 id, const QString &word, const QString &translation)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("word"), word },
        { QStringLiteral("translation"), translation } };
}

// Runs one operation by name and answers how many records it gave and whether all are saved.
struct Outcome {
    // Number of records the operation produced.
    int count = 0;
    // Starts true, so an empty result counts as all saved; verse and label results have no saved
    // flag and are reported as false by run.
    bool allSaved = true;
};

// Works for any list of pointer-like records that expose isSaved through ->, which covers every
// word, expression and proverb list run returns.
template <typename List> Outcome outcomeOf(const List &records)
{
    // Starts from the list size and true, then clears allSaved on the first unsaved record; the
    // flag never turns back to true.
    Outcome outcome { int(records.size()), true };
    for (const auto &record : records)
        outcome.allSaved = outcome.allSaved && record->isSaved;
    return outcome;
}

// The meaning of a depends on the operation: a number for the offset or first argument, text for a
// letter or search term, or a string list of saved ids. b is the second number for paged reads.
// Unknown names end the whole test run through qFatal rather than failing one row.
Outcome run(const QString &operation, const QVariant &a = {}, const QVariant &b = {})
{
    // Both conversions happen up front; each branch picks whichever form its operation takes, and
    // the form that does not apply comes out empty.
    const QString text = a.toString();
    const QStringList ids = a.toStringList();
    using Q = SupabaseQueries;
    // getKorvenWords takes two numbers; the data rows show the first is the start of the range and
    // the second its size, so 60 and 100 ask for rows 60 to 159.
    if (operation == QLatin1String("getKorvenWords"))
        return outcomeOf(wait(Q::getKorvenWords(a.toInt(), b.toInt())));
    // The letter operations take the letter plus one number that becomes the range start, with a
    // page size fixed by the operation: 100 for the korven and selmir letters, 80 for expressions
    // and proverbs by letter.
    if (operation == QLatin1String("getKorvenWordsByLetter"))
        return outcomeOf(wait(Q::getKorvenWordsByLetter(text, b.toInt())));
    if (operation == QLatin1String("getSelmirWords"))
        return outcomeOf(wait(Q::getSelmirWords(a.toInt(), b.toInt())));
    if (operation == QLatin1String("getSelmirWordsByLetter"))
        return outcomeOf(wait(Q::getSelmirWordsByLetter(text, b.toInt())));
    if (operation == QLatin1String("getCustomWords"))
        return outcomeOf(wait(Q::getCustomWords()));
    if (operation == QLatin1String("getExpressions"))
        return outcomeOf(wait(Q::getExpressions(a.toInt())));
    if (operation == QLatin1String("getExpressionsByLetter"))
        return outcomeOf(wait(Q::getExpressionsByLetter(text, b.toInt())));
    if (operation == QLatin1String("getProverbs"))
        return outcomeOf(wait(Q::getProverbs(a.toInt())));
    if (operation == QLatin1String("getProverbsByLetter"))
        return outcomeOf(wait(Q::getProverbsByLetter(text, b.toInt())));
    // The saved-id operations receive the ids as strings exactly as given; which of them are kept
    // is checked in savedIdQueriesSendTheDecimalIds.
    if (operation == QLatin1String("getKorvenSavedWords"))
        return outcomeOf(wait(Q::getKorvenSavedWords(ids)));
    if (operation == QLatin1String("getSelmirSavedWords"))
        return outcomeOf(wait(Q::getSelmirSavedWords(ids)));
    if (operation == QLatin1String("getCustomSavedWords"))
        return outcomeOf(wait(Q::getCustomSavedWords(ids)));
    if (operation == QLatin1String("getSavedExpressions"))
        return outcomeOf(wait(Q::getSavedExpressions(ids)));
    if (operation == QLatin1String("getSavedProverbs"))
        return outcomeOf(wait(Q::getSavedProverbs(ids)));
    if (operation == QLatin1String("searchKorvenWord"))
        return outcomeOf(wait(Q::searchKorvenWord(text)));
    if (operation == QLatin1String("searchSelmirWord"))
        return outcomeOf(wait(Q::searchSelmirWord(text)));
    if (operation == QLatin1String("searchCustomWord"))
        return outcomeOf(wait(Q::searchCustomWord(text)));
    if (operation == QLatin1String("searchKorvenWordBetweenTranslations"))
        return outcomeOf(wait(Q::searchKorvenWordBetweenTranslations(text)));
    if (operation == QLatin1String("searchSelmirWordBetweenTranslations"))
        return outcomeOf(wait(Q::searchSelmirWordBetweenTranslations(text)));
    if (operation == QLatin1String("searchCustomWordBetweenTranslations"))
        return outcomeOf(wait(Q::searchCustomWordBetweenTranslations(text)));
    if (operation == QLatin1String("searchKorvenSimilarWords"))
        return outcomeOf(wait(Q::searchKorvenSimilarWords(text)));
    if (operation == QLatin1String("searchSelmirSimilarWords"))
        return outcomeOf(wait(Q::searchSelmirSimilarWords(text)));
    if (operation == QLatin1String("searchCustomSimilarWords"))
        return outcomeOf(wait(Q::searchCustomSimilarWords(text)));
    // Verses and dictionary entries are plain values without isSaved, so only their count is
    // reported, with allSaved false.
    if (operation == QLatin1String("searchQuranicVerses"))
        return { int(wait(Q::searchQuranicVerses(text)).size()), false };
    if (operation == QLatin1String("searchByRussianLabel"))
        return { int(wait(Q::searchByRussianLabel(text)).size()), false };
    qFatal("unknown operation %s", qPrintable(operation));
}

// The column lists each read must ask for. Expressions, and proverbs by letter, expect an empty
// list, which the row name "proverb letter, all columns" reads as every column.
const QStringList kKorven { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("word1"),
    QStringLiteral("translate"), QStringLiteral("translate1") };
const QStringList kSelmir { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("translation"),
    QStringLiteral("example"), QStringLiteral("plural"), QStringLiteral("pronunciation") };
const QStringList kCustom { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("translation") };
const QStringList kProverb { QStringLiteral("id"), QStringLiteral("kic"), QStringLiteral("translation_ru"),
    QStringLiteral("translation_fr"), QStringLiteral("translation_en") };

} // namespace

// Each test swaps in a fresh RecordingClient, runs SupabaseQueries against it, then checks the
// recorded requests and the records built from the canned rows.
class SupabaseQueriesTest : public QObject {
    Q_OBJECT

private:
    // Non-owning: the client itself is owned by SupabaseConfig after init, and this pointer only
    // gives the tests access to its handlers and records.
    RecordingClient *client_ = nullptr;

private Q_SLOTS:
    // QtTest runs init before every test function, and before every data row, so each case starts
    // with empty selects and calls, default handlers and no favourites.
    void init()
    {
        auto client = std::make_unique<RecordingClient>();
        client_ = client.get();
        // Ownership moves into SupabaseConfig, so SupabaseQueries reaches this recording client
        // instead of any real one.
        SupabaseConfig::setClient(std::move(client));
        // With no favourites, isSaved comes out true only where a test adds a favourite itself or
        // where an operation marks its records saved regardless.
        Globals::setUserFavourites(UserFavourites::empty());
    }

    void tableReadsAskForTheirPage_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("letterColumn");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to"); // -1: no range
        const QString none;
        // Offset 60 and size 100 give the inclusive range 60 to 60 + 100 − 1 = 159.
        QTest::newRow("korven page") << "getKorvenWords" << QVariant(60) << QVariant(100) << "korven_telvar"
                                     << kKorven << none << 60 << 159;
        QTest::newRow("korven first page") << "getKorvenWords" << QVariant(0) << QVariant(60)
                                           << "korven_telvar" << kKorven << none << 0 << 59;
        // The korven letter filter runs on word1, while the selmir, expression and proverb letters
        // filter on word or kic; the letter may be two characters, as here.
        QTest::newRow("korven letter") << "getKorvenWordsByLetter" << QVariant("аь") << QVariant(100)
                                       << "korven_telvar" << kKorven << "word1" << 100 << 199;
        QTest::newRow("selmir page") << "getSelmirWords" << QVariant(160) << QVariant(100) << "selmir_telvar"
                                     << kSelmir << none << 160 << 259;
        QTest::newRow("selmir letter") << "getSelmirWordsByLetter" << QVariant("Б") << QVariant(0)
                                       << "selmir_telvar" << kSelmir << "word" << 0 << 99;
        // The whole custom table is read: no range is asked for, so the from value of 0 is never
        // compared.
        QTest::newRow("custom words, whole")
            << "getCustomWords" << QVariant() << QVariant() << "custom_words" << kCustom << none << 0 << -1;
        // Plain expressions and proverbs take only an offset; the page size is fixed per
        // operation, 80 and 40 respectively, so the ranges are 80 to 159 and 40 to 79.
        QTest::newRow("expressions") << "getExpressions" << QVariant(80) << QVariant() << "ferhold_alarsh"
                                     << QStringList() << none << 80 << 159;
        QTest::newRow("expression letter") << "getExpressionsByLetter" << QVariant("М") << QVariant(160)
                                           << "ferhold_alarsh" << QStringList() << "word" << 160 << 239;
        QTest::newRow("proverbs") << "getProverbs" << QVariant(40) << QVariant() << "kicanash" << kProverb
                                  << none << 40 << 79;
        // Unlike plain proverbs, which name the kProverb columns, the letter read asks for all
        // columns.
        QTest::newRow("proverb letter, all columns") << "getProverbsByLetter" << QVariant("Д") << QVariant(80)
                                                     << "kicanash" << QStringList() << "kic" << 80 << 159;
    }
    void tableReadsAskForTheirPage()
    {
        QFETCH(QString, operation);
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QString, letterColumn);
        QFETCH(int, from);
        QFETCH(int, to);
        // One id is an integer and one is a decimal string; both must become records, so the count
        // of 2 shows ids in either form are accepted.
        client_->tableRows = [](const TableQuery &) {
            return Rows { { { QStringLiteral("id"), 1 } },
                { { QStringLiteral("id"), QStringLiteral("2") } } };
        };
        QCOMPARE(run(operation, a, b).count, 2);
        QCOMPARE(client_->selects.size(), 1);
        const TableQuery &query = client_->selects.first();
        QCOMPARE(query.table, table);
        QCOMPARE(query.columns, columns);
        // A prefix filter is present exactly when the row names a letter column, so plain page
        // reads must not send one.
        QCOMPARE(query.ilikePrefix.has_value(), !letterColumn.isEmpty());
        if (query.ilikePrefix) {
            QCOMPARE(query.ilikePrefix->column, letterColumn);
            QCOMPARE(query.ilikePrefix->prefix, a.toString()); // the letter as the caller gives it
        }
        // Every page read, with or without a letter, asks for ascending order with nulls last.
        QVERIFY(query.order && query.order->ascending && query.order->nullsLast);
        QCOMPARE(query.order->column, QStringLiteral("sort_key")); // alphabetical, derived by the database
        QCOMPARE(query.range.has_value(), to >= 0);
        if (query.range)
            QCOMPARE(*query.range, std::pair(from, to));
        // Page reads never use an id list filter; that belongs to the saved-id queries only.
        QVERIFY(!query.in);
    }

    void savedIdQueriesSendTheDecimalIds_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QVariantList>("sent"); // empty: no request
        // "abc" is not a decimal id and is dropped, so only 5 and 9 are sent, as qint64 values in
        // the order given.
        const QStringList mixed { QStringLiteral("5"), QStringLiteral("abc"), QStringLiteral("9") };
        const QVariantList fiveAndNine { qint64(5), qint64(9) };
        QTest::newRow("korven") << "getKorvenSavedWords"
                                << "korven_telvar" << kKorven << mixed << fiveAndNine;
        QTest::newRow("selmir") << "getSelmirSavedWords"
                                << "selmir_telvar" << kSelmir << mixed << fiveAndNine;
        QTest::newRow("custom") << "getCustomSavedWords"
                                << "custom_words" << kCustom << mixed << fiveAndNine;
        QTest::newRow("expressions") << "getSavedExpressions"
                                     << "ferhold_alarsh" << QStringList() << mixed << fiveAndNine;
        QTest::newRow("proverbs") << "getSavedProverbs"
                                  << "kicanash" << kProverb << mixed << fiveAndNine;
        // With no ids nothing is sent at all; the operation answers an empty list without touching
        // the client.
        QTest::newRow("no ids") << "getKorvenSavedWords"
                                << "" << QStringList() << QStringList() << QVariantList();
        // Each string here fails to be a plain decimal integer: a word, a fraction, a leading
        // space, a hex form and a null string. With nothing left, no request is made, just as with
        // an empty list.
        QTest::newRow("no decimal id") << "getSelmirSavedWords"
                                       << "" << QStringList()
                                       << QStringList { QStringLiteral("abc"), QStringLiteral("1.5"),
                                              QStringLiteral(" 7"), QStringLiteral("0x10"), QString() }
                                       << QVariantList();
        // A leading minus and leading zeros are accepted: "-3" becomes −3, "007" becomes 7 and "0"
        // stays 0.
        QTest::newRow("signs and zeros")
            << "getCustomSavedWords"
            << "custom_words" << kCustom
            << QStringList { QStringLiteral("-3"), QStringLiteral("007"), QStringLiteral("0") }
            << QVariantList { qint64(-3), qint64(7), qint64(0) };
    }
    void savedIdQueriesSendTheDecimalIds()
    {
        QFETCH(QString, operation);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, ids);
        QFETCH(QVariantList, sent);
        // The rows come back as 9 then 5, in the database's order, and the test checks only their
        // count and saved flags.
        client_->tableRows = [](const TableQuery &) {
            return Rows { { { QStringLiteral("id"), 9 } }, { { QStringLiteral("id"), 5 } } };
        };
        // The id list travels through run as a QVariant and is read back with toStringList.
        const Outcome outcome = run(operation, ids);
        // An empty sent list marks the cases where no request may be made at all.
        if (sent.isEmpty()) {
            QVERIFY(client_->selects.isEmpty());
            QCOMPARE(outcome.count, 0);
            return;
        }
        QCOMPARE(client_->selects.size(), 1);
        const TableQuery &query = client_->selects.first();
        QCOMPARE(query.table, table);
        QCOMPARE(query.columns, columns);
        QVERIFY(query.in);
        QCOMPARE(query.in->column, QStringLiteral("id"));
        QCOMPARE(query.in->values, sent);
        QVERIFY(!query.order && !query.range && !query.ilikePrefix); // the database's own order
        QCOMPARE(outcome.count, 2);
        QVERIFY(outcome.allSaved); // saved even though the favourites are empty
    }

    void searchFunctionsReceiveTheirCleanedText_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("sent");
        // U+04CF is the small palochka, U+04C0 the capital one.
        QTest::newRow("korven word, hyphen: first letter lower, palochka capital") << "searchKorvenWord"
                                                                                   << "Дӏа-ӏо."
                                                                                   << "search_korven_word"
                                                                                   << "дӀа-Ӏо";
        // Selmir does the same palochka change but raises the first letter instead; the trailing
        // comma is dropped.
        QTest::newRow("selmir word, hyphen: first letter upper, palochka capital") << "searchSelmirWord"
                                                                                   << "дӏа-ӏо,"
                                                                                   << "search_selmir_word"
                                                                                   << "ДӀа-Ӏо";
        // Without a hyphen only the punctuation goes: the full stop between the parts is removed,
        // and case and palochka stay as typed.
        QTest::newRow("korven word, no hyphen: case and palochka kept") << "searchKorvenWord"
                                                                        << "Дӏа.ӏо"
                                                                        << "search_korven_word"
                                                                        << "Дӏаӏо";
        QTest::newRow("selmir word, no hyphen: case and palochka kept") << "searchSelmirWord"
                                                                        << "дӏа,ӏо"
                                                                        << "search_selmir_word"
                                                                        << "дӏаӏо";
        // Custom words lose full stops and commas but keep hyphens, and case is not touched.
        QTest::newRow("custom word") << "searchCustomWord"
                                     << "Са.л,ам-"
                                     << "search_custom_word"
                                     << "Салам-";
        // Translation searches differ by dictionary: korven sends the text with its full stops and
        // commas, while selmir and custom remove both.
        QTest::newRow("korven translations keep stops and commas") << "searchKorvenWordBetweenTranslations"
                                                                   << "дом, жилище."
                                                                   << "search_korven_translations"
                                                                   << "дом, жилище.";
        QTest::newRow("selmir translations drop them") << "searchSelmirWordBetweenTranslations"
                                                       << "дом, жилище."
                                                       << "search_selmir_translations"
                                                       << "дом жилище";
        QTest::newRow("custom translations drop them") << "searchCustomWordBetweenTranslations"
                                                       << "a.b,c"
                                                       << "search_custom_translations"
                                                       << "abc";
        // Korven similar-word searches strip only hyphens, while selmir and custom strip hyphens,
        // full stops and commas.
        QTest::newRow("korven similar drops hyphens only") << "searchKorvenSimilarWords"
                                                           << "д-о.ш,"
                                                           << "search_korven_similar"
                                                           << "до.ш,";
        QTest::newRow("selmir similar drops all three") << "searchSelmirSimilarWords"
                                                        << "д-о.ш,"
                                                        << "search_selmir_similar"
                                                        << "дош";
        QTest::newRow("custom similar drops all three") << "searchCustomSimilarWords"
                                                        << "-с.а,л-"
                                                        << "search_custom_similar"
                                                        << "сал";
        // Verse searches trim whitespace at both ends, tabs and newlines included, but leave inner
        // runs of spaces.
        QTest::newRow("verses trimmed") << "searchQuranicVerses"
                                        << " \t Аллах \n"
                                        << "search_quran"
                                        << "Аллах";
        QTest::newRow("verses keep inner spaces") << "searchQuranicVerses"
                                                  << " a  b "
                                                  << "search_quran"
                                                  << "a  b";
        // Label searches get no cleaning beyond the character removal below: leading and trailing
        // spaces and the comma stay.
        QTest::newRow("label unchanged") << "searchByRussianLabel"
                                         << " Стол, "
                                         << "search_by_russian_label"
                                         << " Стол, ";
        // Lone surrogates and control characters never reach a function, and go before the cleanings.
        QTest::newRow("selmir word, a control before the hyphenated word") << "searchSelmirWord"
                                                                           << "\x01дӏа-ӏо"
                                                                           << "search_selmir_word"
                                                                           << "ДӀа-Ӏо";
        // A lone high surrogate and a NUL are removed from the middle and end, leaving the word
        // joined back up as "дом".
        QTest::newRow("korven translations, lone surrogate and NUL removed")
            << "searchKorvenWordBetweenTranslations" << QStringLiteral("до") + QChar(0xD800) + "м" + QChar(0)
            << "search_korven_translations"
            << "дом";
        // DEL and ESC are removed like the C0 controls.
        QTest::newRow("label, controls removed") << "searchByRussianLabel"
                                                 << "Ст\x7fол\x1b"
                                                 << "search_by_russian_label"
                                                 << "Стол";
        // Quotes, semicolons, comment dashes, LIKE wildcards and a backslash arrive unchanged, as
        // the value of the function argument.
        QTest::newRow("hostile text is passed as a value") << "searchCustomWord"
                                                           << "'; DROP TABLE x; --%_\\"
                                                           << "search_custom_word"
                                                           << "'; DROP TABLE x; --%_\\";
    }
    void searchFunctionsReceiveTheirCleanedText()
    {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        QFETCH(QString, function);
        QFETCH(QString, sent);
        run(operation, text);
        // Each search makes one rpc call and no table read.
        QCOMPARE(client_->calls.size(), 1);
        QCOMPARE(client_->calls.first().first, function);
        // search_by_russian_label names its argument "label"; every other search function names it
        // "search_term".
        const QString argument = function == QLatin1String("search_by_russian_label")
            ? QStringLiteral("label")
            : QStringLiteral("search_term");
        // The argument map must hold that one key and nothing else.
        QCOMPARE(client_->calls.first().second, (QVariantMap { { argument, sent } }));
        QVERIFY(client_->selects.isEmpty());
    }

    void exactAndTranslationRowsGoThroughTheFactories()
    {
        // Only id 7 is a favourite, so the second row, id 8, shows that saved is decided per id.
        Globals::userFavourites().addFavourite(FavouriteType::korvenWord, QStringLiteral("7"));
        client_->functionRows = [](const QString &, const QVariantMap &) {
            return Rows { korvenRow(7, QStringLiteral("Ала"), QStringLiteral("бала")),
                korvenRow(8, QStringLiteral("Дош"), QStringLiteral("дош")) };
        };
        const KorvenWords words = wait(SupabaseQueries::searchKorvenWord(QStringLiteral("ала")));
        QCOMPARE(words.size(), 2);
        // Exact searches mark records saved from the favourites.
        QVERIFY(words.at(0)->isSaved);
        QVERIFY(!words.at(1)->isSaved);
        QCOMPARE(words.at(0)->tagIndex, QStringLiteral("А")); // from "word"
    }

    // Similar-word results ignore favourites: each of the three kinds gets id 7 as a favourite,
    // yet every record comes back unsaved.
    void similarWordsStartUnsavedWithTheirIndexLetter()
    {
        Globals::userFavourites().addFavourite(FavouriteType::korvenWord, QStringLiteral("7"));
        Globals::userFavourites().addFavourite(FavouriteType::selmirWord, QStringLiteral("7"));
        Globals::userFavourites().addFavourite(FavouriteType::customWord, QStringLiteral("7"));
        client_->functionRows = [](const QString &function, const QVariantMap &) {
            if (function == QLatin1String("search_korven_similar"))
                return Rows { korvenRow(7, QStringLiteral("Ала"), QStringLiteral("бала")) };
            // The selmir and custom handler answers an id given as the string "7" and a row that
            // holds only an id, so missing word and pronunciation columns must not fail the
            // operation.
            return Rows { { { QStringLiteral("id"), QStringLiteral("7") },
                              { QStringLiteral("word"), QStringLiteral("Хьо") },
                              { QStringLiteral("pronunciation"), QStringLiteral("[хьо]") } },
                { { QStringLiteral("id"), 8 } } };
        };
        const KorvenWords korven = wait(SupabaseQueries::searchKorvenSimilarWords(QStringLiteral("ала")));
        QCOMPARE(korven.size(), 1);
        QCOMPARE(korven.at(0)->tagIndex, QStringLiteral("б")); // from "word1"
        // The row has no translate1 column, and the field comes out empty rather than as an empty
        // string.
        QCOMPARE(korven.at(0)->translation1, std::nullopt);
        QVERIFY(!korven.at(0)->isSaved);

        const SelmirWords selmir = wait(SupabaseQueries::searchSelmirSimilarWords(QStringLiteral("хьо")));
        QCOMPARE(selmir.size(), 2);
        // The string "7" is read as the number 7.
        QCOMPARE(selmir.at(0)->id, 7);
        QCOMPARE(selmir.at(0)->tagIndex, QStringLiteral("Х"));
        QVERIFY(!selmir.at(0)->isSaved);
        QCOMPARE(selmir.at(1)->word, QString());
        // With no word, the word is empty and the index letter falls back to a single space.
        QCOMPARE(selmir.at(1)->tagIndex, QStringLiteral(" "));

        const CustomWords custom = wait(SupabaseQueries::searchCustomSimilarWords(QStringLiteral("хьо")));
        QCOMPARE(custom.size(), 2);
        QVERIFY(!custom.at(0)->isSaved);
    }

    // Checks how verses and dictionary entries are built from rows, including rows whose optional
    // columns are missing.
    void versesAndLabelEntriesAreBuiltFromTheirRows()
    {
        client_->functionRows = [](const QString &function, const QVariantMap &) {
            if (function == QLatin1String("search_quran")) {
                return Rows { { { QStringLiteral("text"), QStringLiteral("Хвала Аллаху") },
                                  { QStringLiteral("reference"), QStringLiteral("1:2") } },
                    { { QStringLiteral("text"), QStringLiteral("Без ссылки") } } };
            }
            return Rows { labelRow(3, QStringLiteral("стол"), QStringLiteral("стол")),
                { { QStringLiteral("id"), 4 } } };
        };
        const QList<Verse> verses = wait(SupabaseQueries::searchQuranicVerses(QStringLiteral("Аллаху")));
        // A verse row without a reference gets a default reference instead of failing, unlike a
        // row without text, which is rejected further down.
        QCOMPARE(verses,
            (QList<Verse> { { QStringLiteral("Хвала Аллаху"), QStringLiteral("1:2") },
                { QStringLiteral("Без ссылки"), {} } }));

        const QList<DictEntry> entries = wait(SupabaseQueries::searchByRussianLabel(QStringLiteral("Стол")));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).id, 3);
        QCOMPARE(entries.at(0).che, QStringLiteral("стол"));
        QCOMPARE(entries.at(0).ru, QStringLiteral("стол"));
        // A plain label search gives every entry score 0 and records the searched text, as typed,
        // as the matched label.
        QCOMPARE(entries.at(0).score, 0.0);
        QCOMPARE(entries.at(0).matchedLabel, QStringLiteral("Стол"));
        // A row holding only an id gives empty che and ru texts.
        QCOMPARE(entries.at(1).che, QString());
        QCOMPARE(entries.at(1).ru, QString());
    }

    void aRowOfTheWrongShapeFailsTheOperationNamingTheColumn_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("column");
        // "17a" has a numeric start but is not a whole number, so it is rejected rather than read
        // as 17.
        QTest::newRow("id not a number")
            << "searchKorvenWord" << Row { { QStringLiteral("id"), QStringLiteral("17a") } } << "id";
        QTest::newRow("id missing") << "searchCustomWord"
                                    << Row { { QStringLiteral("word"), QStringLiteral("a") } } << "id";
        // A number where text is expected is an error, not converted to text.
        QTest::newRow("word not text")
            << "searchSelmirWord" << Row { { QStringLiteral("id"), 1 }, { QStringLiteral("word"), 5 } }
            << "word";
        QTest::newRow("similar pronunciation not text")
            << "searchSelmirSimilarWords"
            << Row { { QStringLiteral("id"), 1 }, { QStringLiteral("pronunciation"), 2 } } << "pronunciation";
        // A double in word1 is rejected the same way an integer is.
        QTest::newRow("similar korven word1 not text")
            << "searchKorvenSimilarWords"
            << Row { { QStringLiteral("id"), 1 }, { QStringLiteral("word1"), 2.5 } } << "word1";
        // A verse's text is required, though its reference is not.
        QTest::newRow("verse without text")
            << "searchQuranicVerses" << Row { { QStringLiteral("reference"), QStringLiteral("1:1") } }
            << "text";
        QTest::newRow("label translation not text")
            << "searchByRussianLabel"
            << Row { { QStringLiteral("id"), 1 }, { QStringLiteral("translation"), true } } << "translation";
    }
    void aRowOfTheWrongShapeFailsTheOperationNamingTheColumn()
    {
        QFETCH(QString, operation);
        QFETCH(Row, row);
        QFETCH(QString, column);
        // The first row is well formed for every operation here, so the failure comes from the
        // second row and shows that one bad row fails the whole result instead of being skipped.
        client_->functionRows = [row](const QString &, const QVariantMap &) {
            return Rows { labelRow(1, QStringLiteral("a"), QStringLiteral("b")), row };
        };
        try {
            run(operation, QStringLiteral("x"));
            QFAIL("no error");
        } catch (const ModelError &e) {
            // The error's key names the offending column, so the caller can tell which field had
            // the wrong shape.
            QCOMPARE(e.key(), column);
        }
    }

    void pagesFailWithTheirRows()
    {
        // The second row's kic is a number, not text, so building the proverb page throws
        // ModelError.
        client_->tableRows = [](const TableQuery &) {
            return Rows { { { QStringLiteral("id"), 1 } },
                { { QStringLiteral("id"), 2 }, { QStringLiteral("kic"), 3 } } };
        };
        QVERIFY_THROWS_EXCEPTION(ModelError, wait(SupabaseQueries::getProverbs(0)));
        // A request that fails reaches the caller as the same exception type, std::runtime_error.
        client_->tableRows = [](const TableQuery &) -> Rows { throw std::runtime_error("network down"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, wait(SupabaseQueries::getKorvenWords(0, 60)));
    }

    void candidatesKeepEachIdsBestScore()
    {
        // Each label gets its own answer, so the test can follow one id across several labels.
        client_->functionRows = [](const QString &, const QVariantMap &arguments) {
            const QString label = arguments.value(QStringLiteral("label")).toString();
            if (label == QStringLiteral("Стол"))
                return Rows { labelRow(1, QStringLiteral(" стол "), QStringLiteral("пиндаш")),
                    labelRow(2, QStringLiteral("г1ант"), QStringLiteral(" стол ")),
                    labelRow(3, QStringLiteral("x"), QStringLiteral("письменный стол")),
                    labelRow(4, QStringLiteral("y"), QStringLiteral("кресло")) };
            if (label == QStringLiteral("мебель"))
                return Rows { labelRow(1, QStringLiteral("x"), QStringLiteral("мягкая мебель")) };
            return Rows { labelRow(1, QStringLiteral("СТОЛ"), QStringLiteral("")) }; // "стол" again
        };
        // Labels carry a confidence. The score is confidence times a weight: 3 when the word
        // equals the label, 2 when the translation equals it, 1 when the translation contains it,
        // 0.5 otherwise. Comparisons ignore surrounding spaces and case.
        const QList<VisionLabel> labels { { QStringLiteral("Стол"), 0.8, {} },
            { QStringLiteral("мебель"), 0.9, {} }, { QStringLiteral("стол"), 0.8, {} } };
        const QList<DictEntry> entries = wait(SupabaseQueries::searchCandidates(labels));
        // One request per label, in order, one at a time.
        QCOMPARE(client_->calls.size(), 3);
        QCOMPARE(
            client_->calls.at(1).second.value(QStringLiteral("label")), QVariant(QStringLiteral("мебель")));

        QCOMPARE(entries.size(), 4);
        // Id 1 scores 0.8 × 3 = 2.4 under "Стол", because " стол " equals it once trimmed and
        // case-folded. "мебель" gives only 0.9 × 1 = 0.9, and "СТОЛ" under "стол" ties at 2.4, so
        // the first label and its row stay.
        QCOMPARE(entries.at(0).id, 1);
        QCOMPARE(entries.at(0).score, 0.8 * 3); // the later 0.9 and the equal 2.4 do not replace it
        QCOMPARE(entries.at(0).matchedLabel, QStringLiteral("Стол"));
        QCOMPARE(entries.at(0).che, QStringLiteral(" стол ")); // as returned
        QCOMPARE(entries.at(1).id, 2);
        QCOMPARE(entries.at(1).score, 0.8 * 2); // translation equals the label
        QCOMPARE(entries.at(2).id, 3);
        QCOMPARE(entries.at(2).score, 0.8 * 1); // translation holds the label
        // "кресло" neither equals nor contains "стол" and falls to the lowest weight; the four
        // entries come out sorted by score, highest first.
        QCOMPARE(entries.at(3).id, 4);
        QCOMPARE(entries.at(3).score, 0.8 * 0.5); // found otherwise
    }

    void aBetterLabelReplacesTheEntryInItsFirstPlace()
    {
        // Id 5 first appears only as a partial translation match under "дом", then as an exact
        // word match under "цӀа".
        client_->functionRows = [](const QString &, const QVariantMap &arguments) {
            if (arguments.value(QStringLiteral("label")).toString() == QStringLiteral("дом"))
                return Rows { labelRow(5, QStringLiteral("a"), QStringLiteral("большой дом")),
                    labelRow(6, QStringLiteral("b"), QStringLiteral("дом")) };
            return Rows { labelRow(5, QStringLiteral("цӀа"), QStringLiteral("жильё")) };
        };
        const QList<DictEntry> entries = wait(SupabaseQueries::searchCandidates(
            { { QStringLiteral("дом"), 0.5, {} }, { QStringLiteral("цӀа"), 0.5, {} } }));
        QCOMPARE(entries.size(), 2);
        // Under "дом", id 5 scores 0.5 × 1 = 0.5 and id 6 scores 0.5 × 2 = 1.0. Under "цӀа", id 5
        // scores 0.5 × 3 = 1.5, which beats both, so it takes that label and that row's word and
        // ends up first.
        QCOMPARE(entries.at(0).id, 5);
        QCOMPARE(entries.at(0).score, 1.5);
        QCOMPARE(entries.at(0).matchedLabel, QStringLiteral("цӀа"));
        QCOMPARE(entries.at(0).che, QStringLiteral("цӀа"));
        QCOMPARE(entries.at(1).id, 6);
    }

    void candidatesAreTheTwentyBest()
    {
        client_->functionRows = [](const QString &, const QVariantMap &) {
            Rows rows;
            // Odd ids give the exact translation "кот", weight 2, and even ids give the partial
            // "мой кот", weight 1, so 15 of each.
            for (int id = 1; id <= 30; ++id)
                rows << labelRow(
                    id, QStringLiteral("w"), id % 2 ? QStringLiteral("кот") : QStringLiteral("мой кот"));
            return rows;
        };
        const QList<DictEntry> entries
            = wait(SupabaseQueries::searchCandidates({ { QStringLiteral("кот"), 1.0, {} } }));
        // Only the 20 highest scores are kept: all 15 exact matches and 5 of the 15 partial ones.
        QCOMPARE(entries.size(), 20);
        // The 15 exact translations (score 2) first, then 5 of the partial ones (score 1).
        for (int i = 0; i < 15; ++i)
            QCOMPARE(entries.at(i).score, 2.0);
        for (int i = 15; i < 20; ++i)
            QCOMPARE(entries.at(i).score, 1.0);
    }

    void candidatesWithoutLabelsSendNothing()
    {
        // An empty label list answers an empty result without any call.
        QVERIFY(wait(SupabaseQueries::searchCandidates({})).isEmpty());
        QVERIFY(client_->calls.isEmpty());
    }

    void candidatesFailOnTheFirstFailingLabel()
    {
        // The label "b" stands for a server failure, and "c" must never be asked.
        client_->functionRows = [](const QString &, const QVariantMap &arguments) {
            if (arguments.value(QStringLiteral("label")) == QLatin1String("b"))
                throw std::runtime_error("server error");
            return Rows { labelRow(1, QStringLiteral("a"), QStringLiteral("a")) };
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            wait(SupabaseQueries::searchCandidates({ { QStringLiteral("a"), 1, {} },
                { QStringLiteral("b"), 1, {} }, { QStringLiteral("c"), 1, {} } })));
        // Labels are asked one at a time, so the failure on "b" ends the search before "c"; the
        // failing call was still recorded by rpc.
        QCOMPARE(client_->calls.size(), 2);
    }
};

// The tests need no GUI: QTEST_GUILESS_MAIN runs them under a core application, and the moc
// include supplies the Q_OBJECT code for a class declared in this file.
QTEST_GUILESS_MAIN(SupabaseQueriesTest)
#include "supabase_queries_test.moc"
