// Requests of the dictionary database and the mapping of their rows to records.
#include "repositories/supabase_queries.h"

#include "core/supabase_config.h"
#include "models/record_fields.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace norvind::app {

namespace {

using supabase::Rows;
using supabase::TableQuery;

// Column lists are written as the request names them; tableQuery splits them at commas, so "id,
// word" becomes the two columns "id" and "word".
const QString kKorvenColumns = QStringLiteral("id, word, word1, translate, translate1");
const QString kSelmirColumns = QStringLiteral("id, word, translation, example, plural, pronunciation");
const QString kCustomColumns = QStringLiteral("id, word, translation");
const QString kProverbColumns = QStringLiteral("id, kic, translation_ru, translation_fr, translation_en");
// The argument name of every search function; searchByRussianLabel alone sends "label".
const QString kSearchTerm = QStringLiteral("search_term");

supabase::SupabaseClient &client()
{
    return SupabaseConfig::client();
}

// A table read; columns given as the request names them ("a, b"), empty for all.
TableQuery tableQuery(const QString &table, const QString &columns)
{
    TableQuery query;
    query.table = table;
    if (!columns.isEmpty()) {
        // Each piece is trimmed, so the spaces after the commas never reach a column name. An
        // empty string adds no columns, which reads every column.
        for (const QString &column : columns.split(u','))
            query.columns << column.trimmed();
    }
    return query;
}

// Ascending in alphabetical order with nulls last, rows offset..last. The database derives the
// column "sort_key" from each table's order column when it is built (markup ignored, case ignored
// first, the alphabet's letter order): code point order over the raw column would put capitals and
// carets before every lower-case letter.
TableQuery ordered(TableQuery query, std::optional<std::pair<int, int>> range)
{
    query.order = TableQuery::Order { QStringLiteral("sort_key"), true, true };
    // The range is inclusive at both ends: offset 100 with count 50 reads rows 100 to 149. nullopt
    // reads every row.
    query.range = range;
    return query;
}

TableQuery byLetter(TableQuery query, const QString &column, const QString &letter)
{
    // The letter is passed on unchanged. By-letter reads then go through the same ordering and
    // paging as the plain reads.
    query.ilikePrefix = TableQuery::PrefixFilter { column, letter };
    return query;
}

// The saved ids that are decimal integers: anything else names no row and is left out.
QVariantList savedIds(const QStringList &ids)
{
    // An id must pass both tests: the pattern allows only an optional sign and digits, and
    // toLongLong rejects values beyond the qint64 range. Example: "42" and "-7" stay, while "4a",
    // "" and a thirty-digit number are dropped.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    QVariantList values;
    for (const QString &id : ids) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok, 10);
        if (ok && decimal.match(id).hasMatch())
            values << QVariant::fromValue(value);
    }
    return values;
}

template <typename Record> QList<std::shared_ptr<Record>> mapRows(const Rows &rows)
{
    QList<std::shared_ptr<Record>> records;
    // Rows map one to one and in order. Nothing is caught, so whatever fromSupabase raises for one
    // row ends the whole read.
    records.reserve(rows.size());
    for (const supabase::Row &row : rows)
        records << Record::fromSupabase(row);
    return records;
}

template <typename Record> QList<std::shared_ptr<Record>> markSaved(QList<std::shared_ptr<Record>> records)
{
    // Set after mapping, so saved reads show the bookmark whatever fromSupabase set.
    for (const auto &record : records)
        record->isSaved = true;
    return records;
}

template <typename Record> QCoro::Task<QList<std::shared_ptr<Record>>> readTable(TableQuery query)
{
    // Errors of the select reach the caller unchanged; the mapping runs only after the rows
    // arrive.
    QCoro::Task<Rows> request = client().select(query);
    const Rows rows = co_await std::move(request);
    co_return mapRows<Record>(rows);
}

template <typename Record>
QCoro::Task<QList<std::shared_ptr<Record>>> readSaved(QString table, QString columns, QStringList ids)
{
    const QVariantList values = savedIds(ids);
    // With no usable id the coroutine returns an empty list without touching the client, so an
    // empty id filter is never sent.
    if (values.isEmpty())
        co_return QList<std::shared_ptr<Record>> {};
    TableQuery query = tableQuery(table, columns);
    // No order or range is set here, so these rows come in the database's order, not sort_key's.
    query.in = TableQuery::InFilter { QStringLiteral("id"), values };
    QCoro::Task<Rows> request = client().select(query);
    const Rows rows = co_await std::move(request);
    co_return markSaved(mapRows<Record>(rows));
}

// Every function receives its text without lone surrogates and control characters.
QCoro::Task<Rows> callFunction(const QString &function, const QString &argument, const QString &value)
{
    // The map holds exactly one named argument. cleanedQueryText runs here on every single call,
    // after any cleaning the search function itself applied.
    return client().rpc(function, QVariantMap { { argument, supabase::cleanedQueryText(value) } });
}

template <typename Record>
QCoro::Task<QList<std::shared_ptr<Record>>> searchRows(QString function, QString term)
{
    const Rows rows = co_await callFunction(function, kSearchTerm, term);
    // Search rows go through fromSupabase, as table reads do, unlike the similar searches below.
    co_return mapRows<Record>(rows);
}

// Text cleanings of the search functions.
QString withoutStopsAndCommas(QString text)
{
    static const QRegularExpression stopsAndCommas(QStringLiteral("[.,]"));
    // Every full stop and comma anywhere in the text is removed: "a, b." becomes "a b".
    return text.remove(stopsAndCommas);
}

// With a hyphen the headword is a suffix or a compound: its first letter takes the dictionary's
// case and a small palochka becomes the capital one.
QString hyphenatedHeadword(QString text, bool upperFirst)
{
    // The order of steps matters. The text is cleaned, then stops and commas go, and only then is
    // the hyphen tested. Text without a hyphen therefore returns here cleaned but with its case
    // unchanged.
    text = withoutStopsAndCommas(supabase::cleanedQueryText(text));
    if (!text.contains(u'-'))
        return text;
    const QString first = text.left(1);
    // Only the first character is recased: with upperFirst, "ab-c" becomes "Ab-c"; without it,
    // "Ab-c" becomes "ab-c".
    text.replace(0, 1, upperFirst ? first.toUpper() : first.toLower());
    // Every small palochka in the text is replaced, not only one in the first position.
    return text.replace(QChar(0x04CF), QChar(0x04C0));
}

QString withoutHyphens(QString text)
{
    // All hyphens are removed: "ab-cd-e" becomes "abcde".
    return text.remove(u'-');
}

// Similar words are shown unsaved: the favourites test is not run for them.
std::shared_ptr<KorvenWord> similarKorvenWord(const supabase::Row &row)
{
    // Built straight from the row instead of through fromSupabase; the final false is the saved
    // flag.
    return std::make_shared<KorvenWord>(fields::rowId(row), fields::text(row, QStringLiteral("word")),
        fields::text(row, QStringLiteral("word1")), fields::text(row, QStringLiteral("translate")),
        fields::optionalText(row, QStringLiteral("translate1")),
        fields::firstUnitOrSpace(row, QStringLiteral("word1")), false);
}

std::shared_ptr<SelmirWord> similarSelmirWord(const supabase::Row &row)
{
    const qint64 id = fields::rowId(row);
    fields::optionalText(row, QStringLiteral("pronunciation"));
    return std::make_shared<SelmirWord>(id, fields::text(row, QStringLiteral("word")),
        fields::text(row, QStringLiteral("translation")), fields::optionalText(row, QStringLiteral("plural")),
        fields::optionalText(row, QStringLiteral("example")),
        fields::firstUnitOrSpace(row, QStringLiteral("word")), false);
}

std::shared_ptr<CustomWord> similarCustomWord(const supabase::Row &row)
{
    return std::make_shared<CustomWord>(fields::rowId(row), fields::text(row, QStringLiteral("word")),
        fields::text(row, QStringLiteral("translation")),
        fields::firstUnitOrSpace(row, QStringLiteral("word")), false);
}

// Returns a callable with the same shape as mapRows<Record>, so searchAnswers can treat both kinds
// of mapping alike; the mapper is copied into it.
template <typename Record, typename Mapper> auto mapSimilar(Mapper mapper)
{
    return [mapper](const Rows &rows) {
        QList<std::shared_ptr<Record>> records;
        records.reserve(rows.size());
        for (const supabase::Row &row : rows)
            records << mapper(row);
        return records;
    };
}

template <typename Record, typename Mapper>
QCoro::Task<QList<std::shared_ptr<Record>>> searchSimilar(QString function, QString term, Mapper mapper)
{
    const Rows rows = co_await callFunction(function, kSearchTerm, term);
    // Unlike searchRows, the rows pass through the row mapper, so every record comes back unsaved.
    co_return mapSimilar<Record>(mapper)(rows);
}

QList<Verse> mapVerses(const Rows &rows)
{
    QList<Verse> verses;
    verses.reserve(rows.size());
    for (const supabase::Row &row : rows)
        verses << Verse::fromSupabase(row);
    return verses;
}

// A search function and the cleaning of the text it is sent.
struct SearchFunction {
    QString name;
    // A plain function pointer; the lambdas below capture nothing, so they convert to it.
    QString (*clean)(QString text);
};
// Korven headwords get a lowered first letter and Selmir headwords a raised one, and in both cases
// only when the text holds a hyphen.
const SearchFunction kKorvenWord { QStringLiteral("search_korven_word"),
    [](QString text) { return hyphenatedHeadword(std::move(text), false); } };
const SearchFunction kSelmirWord { QStringLiteral("search_selmir_word"),
    [](QString text) { return hyphenatedHeadword(std::move(text), true); } };
const SearchFunction kCustomWord { QStringLiteral("search_custom_word"), withoutStopsAndCommas };
// Sends the text as given; in the single operation it is still cleaned by callFunction.
const SearchFunction kKorvenTranslations { QStringLiteral("search_korven_translations"),
    [](QString text) { return text; } };
const SearchFunction kSelmirTranslations { QStringLiteral("search_selmir_translations"),
    withoutStopsAndCommas };
const SearchFunction kCustomTranslations { QStringLiteral("search_custom_translations"),
    withoutStopsAndCommas };
const SearchFunction kKorvenSimilar { QStringLiteral("search_korven_similar"), withoutHyphens };
const SearchFunction kSelmirSimilar { QStringLiteral("search_selmir_similar"),
    [](QString text) { return withoutStopsAndCommas(withoutHyphens(std::move(text))); } };
const SearchFunction kCustomSimilar { QStringLiteral("search_custom_similar"),
    [](QString text) { return withoutStopsAndCommas(withoutHyphens(std::move(text))); } };
// Verse searches only trim the text.
const SearchFunction kVerses { QStringLiteral("search_quran"), [](QString text) { return text.trimmed(); } };

// How well a row matches a label: the Chechen word is the label, the translation is the label,
// the translation holds the label, or the function found it otherwise.
double matchValue(const QString &label, const DictEntry &entry)
{
    // Both sides are lowered. The word is also trimmed, but the translation is trimmed only for
    // the exact test. Example with label "cat": word "Cat " scores 3, translation "cat" scores 2,
    // translation "a cat" scores 1, and anything else scores 0.5.
    const QString l = label.toLower();
    const QString w = entry.che.toLower().trimmed();
    const QString t = entry.ru.toLower();
    if (w == l)
        return 3;
    if (t.trimmed() == l)
        return 2;
    if (t.contains(l))
        return 1;
    return 0.5;
}

QList<supabase::RpcCall> searchBatch(const QString &text, const SupabaseQueries::SearchCalls &calls)
{
    // The calls must be added in the same groups and order that searchAnswers reads, because it
    // takes the results by position.
    QList<supabase::RpcCall> batch;
    auto add = [&batch, &text](const SearchFunction &function) {
        batch << supabase::RpcCall { function.name, QVariantMap { { kSearchTerm, function.clean(text) } },
            {} };
    };
    if (calls.words) {
        for (const SearchFunction *function : { &kKorvenWord, &kSelmirWord, &kCustomWord })
            add(*function);
    }
    // The verse call needs the word calls before it; versesWhen without words adds nothing.
    if (calls.words && calls.versesWhen) {
        add(kVerses);
        // The verse call reads the three word answers before it; a row that cannot be read fails the
        // search at the words anyway, so it only skips the verses here.
        batch.back().when = [wanted = calls.versesWhen](const QList<Rows> &earlier) {
            try {
                QList<WordPtr> words;
                for (const supabase::Row &row : earlier.value(0))
                    words << similarKorvenWord(row);
                for (const supabase::Row &row : earlier.value(1))
                    words << similarSelmirWord(row);
                for (const supabase::Row &row : earlier.value(2))
                    words << similarCustomWord(row);
                return wanted(words);
            } catch (const std::exception &) {
                return false;
            }
        };
    }
    if (calls.translations) {
        for (const SearchFunction *function :
            { &kKorvenTranslations, &kSelmirTranslations, &kCustomTranslations })
            add(*function);
    }
    if (calls.similar) {
        for (const SearchFunction *function : { &kKorvenSimilar, &kSelmirSimilar, &kCustomSimilar })
            add(*function);
    }
    // Example: words with versesWhen plus similar gives seven calls, namely the three word calls,
    // the verses, then the three similar calls.
    return batch;
}

DictionarySearch searchAnswers(
    const QList<supabase::RpcResult> &results, const SupabaseQueries::SearchCalls &calls)
{
    // Answers in batch order; the first failure (of a call, or of a row that cannot be read) is
    // every later answer's too, as when the calls are awaited one at a time.
    DictionarySearch found;
    std::exception_ptr failed;
    qsizetype next = 0;
    auto answer = [&](auto &slot, auto map) {
        const supabase::RpcResult &result = results.at(next++);
        // A call's own error counts only while nothing has failed yet. After the first failure,
        // later results are not mapped, and each slot gets that first error.
        if (!failed && result.error)
            failed = result.error;
        if (!failed) {
            try {
                slot.records = map(result.rows);
            } catch (...) {
                failed = std::current_exception();
            }
        }
        // Set on every slot, null while nothing has failed, so get() returns the records then.
        slot.error = failed;
    };
    if (calls.words) {
        // The same conditions as searchBatch, so next stays in step with the result list.
        answer(found.korvenWords, mapRows<KorvenWord>);
        answer(found.selmirWords, mapRows<SelmirWord>);
        answer(found.customWords, mapRows<CustomWord>);
    }
    if (calls.words && calls.versesWhen)
        answer(found.verses, mapVerses);
    if (calls.translations) {
        answer(found.korvenTranslations, mapRows<KorvenWord>);
        answer(found.selmirTranslations, mapRows<SelmirWord>);
        answer(found.customTranslations, mapRows<CustomWord>);
    }
    if (calls.similar) {
        // Similar answers are mapped through the unsaved row mappers; the word and translation
        // answers go through fromSupabase.
        answer(found.korvenSimilar, mapSimilar<KorvenWord>(similarKorvenWord));
        answer(found.selmirSimilar, mapSimilar<SelmirWord>(similarSelmirWord));
        answer(found.customSimilar, mapSimilar<CustomWord>(similarCustomWord));
    }
    return found;
}

} // namespace

QCoro::Task<KorvenWords> SupabaseQueries::getKorvenWords(int offset, int count)
{
    // count rows from offset, as one inclusive range.
    return readTable<KorvenWord>(ordered(tableQuery(QStringLiteral("korven_telvar"), kKorvenColumns),
        std::pair { offset, offset + count - 1 }));
}

QCoro::Task<KorvenWords> SupabaseQueries::getKorvenWordsByLetter(QString letter, int offset)
{
    // Korven words filter on word1, while Selmir words and expressions filter on word and proverbs
    // on kic.
    TableQuery query = byLetter(
        tableQuery(QStringLiteral("korven_telvar"), kKorvenColumns), QStringLiteral("word1"), letter);
    // By-letter pages always take the fixed kLetterPageSize, whatever the caller's plain page
    // size.
    return readTable<KorvenWord>(
        ordered(std::move(query), std::pair { offset, offset + kLetterPageSize - 1 }));
}

QCoro::Task<SelmirWords> SupabaseQueries::getSelmirWords(int offset, int count)
{
    return readTable<SelmirWord>(ordered(tableQuery(QStringLiteral("selmir_telvar"), kSelmirColumns),
        std::pair { offset, offset + count - 1 }));
}

QCoro::Task<SelmirWords> SupabaseQueries::getSelmirWordsByLetter(QString letter, int offset)
{
    TableQuery query = byLetter(
        tableQuery(QStringLiteral("selmir_telvar"), kSelmirColumns), QStringLiteral("word"), letter);
    return readTable<SelmirWord>(
        ordered(std::move(query), std::pair { offset, offset + kLetterPageSize - 1 }));
}

QCoro::Task<CustomWords> SupabaseQueries::getCustomWords()
{
    // The whole custom table comes in one request, with no range.
    return readTable<CustomWord>(
        ordered(tableQuery(QStringLiteral("custom_words"), kCustomColumns), std::nullopt));
}

QCoro::Task<Expressions> SupabaseQueries::getExpressions(int offset)
{
    // Expressions read every column, since the column list is empty.
    return readTable<Expression>(ordered(tableQuery(QStringLiteral("ferhold_alarsh"), QString()),
        std::pair { offset, offset + kExpressionPageSize - 1 }));
}

QCoro::Task<Expressions> SupabaseQueries::getExpressionsByLetter(QString letter, int offset)
{
    TableQuery query
        = byLetter(tableQuery(QStringLiteral("ferhold_alarsh"), QString()), QStringLiteral("word"), letter);
    return readTable<Expression>(
        ordered(std::move(query), std::pair { offset, offset + kExpressionPageSize - 1 }));
}

QCoro::Task<Proverbs> SupabaseQueries::getProverbs(int offset)
{
    return readTable<Proverb>(ordered(tableQuery(QStringLiteral("kicanash"), kProverbColumns),
        std::pair { offset, offset + kProverbPageSize - 1 }));
}

QCoro::Task<Proverbs> SupabaseQueries::getProverbsByLetter(QString letter, int offset)
{
    TableQuery query
        = byLetter(tableQuery(QStringLiteral("kicanash"), QString()), QStringLiteral("kic"), letter);
    return readTable<Proverb>(
        ordered(std::move(query), std::pair { offset, offset + kProverbLetterPageSize - 1 }));
}

QCoro::Task<KorvenWords> SupabaseQueries::getKorvenSavedWords(QStringList ids)
{
    // The ids are filtered in readSaved; an empty result sends no request.
    return readSaved<KorvenWord>(QStringLiteral("korven_telvar"), kKorvenColumns, std::move(ids));
}

QCoro::Task<SelmirWords> SupabaseQueries::getSelmirSavedWords(QStringList ids)
{
    return readSaved<SelmirWord>(QStringLiteral("selmir_telvar"), kSelmirColumns, std::move(ids));
}

QCoro::Task<CustomWords> SupabaseQueries::getCustomSavedWords(QStringList ids)
{
    return readSaved<CustomWord>(QStringLiteral("custom_words"), kCustomColumns, std::move(ids));
}

QCoro::Task<Expressions> SupabaseQueries::getSavedExpressions(QStringList ids)
{
    return readSaved<Expression>(QStringLiteral("ferhold_alarsh"), QString(), std::move(ids));
}

QCoro::Task<Proverbs> SupabaseQueries::getSavedProverbs(QStringList ids)
{
    return readSaved<Proverb>(QStringLiteral("kicanash"), kProverbColumns, std::move(ids));
}

QCoro::Task<KorvenWords> SupabaseQueries::searchKorvenWord(QString text)
{
    // The cleaning runs before the request, using the same SearchFunction entry as the batch.
    return searchRows<KorvenWord>(kKorvenWord.name, kKorvenWord.clean(std::move(text)));
}

QCoro::Task<SelmirWords> SupabaseQueries::searchSelmirWord(QString text)
{
    return searchRows<SelmirWord>(kSelmirWord.name, kSelmirWord.clean(std::move(text)));
}

QCoro::Task<CustomWords> SupabaseQueries::searchCustomWord(QString text)
{
    return searchRows<CustomWord>(kCustomWord.name, kCustomWord.clean(std::move(text)));
}

QCoro::Task<KorvenWords> SupabaseQueries::searchKorvenWordBetweenTranslations(QString text)
{
    return searchRows<KorvenWord>(kKorvenTranslations.name, kKorvenTranslations.clean(std::move(text)));
}

QCoro::Task<SelmirWords> SupabaseQueries::searchSelmirWordBetweenTranslations(QString text)
{
    return searchRows<SelmirWord>(kSelmirTranslations.name, kSelmirTranslations.clean(std::move(text)));
}

QCoro::Task<CustomWords> SupabaseQueries::searchCustomWordBetweenTranslations(QString text)
{
    return searchRows<CustomWord>(kCustomTranslations.name, kCustomTranslations.clean(std::move(text)));
}

QCoro::Task<KorvenWords> SupabaseQueries::searchKorvenSimilarWords(QString text)
{
    return searchSimilar<KorvenWord>(
        kKorvenSimilar.name, kKorvenSimilar.clean(std::move(text)), similarKorvenWord);
}

QCoro::Task<SelmirWords> SupabaseQueries::searchSelmirSimilarWords(QString text)
{
    return searchSimilar<SelmirWord>(
        kSelmirSimilar.name, kSelmirSimilar.clean(std::move(text)), similarSelmirWord);
}

QCoro::Task<CustomWords> SupabaseQueries::searchCustomSimilarWords(QString text)
{
    return searchSimilar<CustomWord>(
        kCustomSimilar.name, kCustomSimilar.clean(std::move(text)), similarCustomWord);
}

QCoro::Task<QList<Verse>> SupabaseQueries::searchQuranicVerses(QString text)
{
    // The verse text is trimmed by kVerses and then cleaned again inside callFunction.
    const Rows rows = co_await callFunction(kVerses.name, kSearchTerm, kVerses.clean(std::move(text)));
    co_return mapVerses(rows);
}

QCoro::Task<DictionarySearch> SupabaseQueries::searchDictionary(QString text, SearchCalls calls)
{
    // Built and read outside the coroutine frame. Named awaits (GCC 12): docs/ARCHITECTURE.md.
    QCoro::Task<QList<supabase::RpcResult>> request = client().rpcBatch(searchBatch(text, calls));
    // All calls go out as one request; the results come back as one list in batch order, which
    // searchAnswers reads in step.
    const QList<supabase::RpcResult> results = co_await std::move(request);
    co_return searchAnswers(results, calls);
}

QCoro::Task<QList<DictEntry>> SupabaseQueries::searchByRussianLabel(QString label)
{
    // The label goes under the argument name "label" and gets none of the word functions'
    // cleanings, only cleanedQueryText.
    const Rows rows
        = co_await callFunction(QStringLiteral("search_by_russian_label"), QStringLiteral("label"), label);
    QList<DictEntry> entries;
    entries.reserve(rows.size());
    for (const supabase::Row &row : rows) {
        DictEntry entry;
        entry.id = fields::rowId(row);
        entry.ru = fields::text(row, QStringLiteral("translation"));
        entry.che = fields::text(row, QStringLiteral("word"));
        // The score stays 0 here; searchCandidates works out the real score against its label.
        entry.score = 0;
        entry.matchedLabel = label;
        entries << entry;
    }
    co_return entries;
}

QCoro::Task<QList<DictEntry>> SupabaseQueries::searchCandidates(QList<VisionLabel> labels)
{
    // Best entry and score per id, kept in the order the ids were first seen.
    QList<qint64> order;
    // bestEntries and bestScores always hold the same ids; order lists each id once, in the order
    // it was first found.
    QHash<qint64, DictEntry> bestEntries;
    QHash<qint64, double> bestScores;
    for (const VisionLabel &label : labels) {
        // Labels are searched one after another, each awaited before the next. A failing search
        // ends the whole ranking and its error reaches the caller.
        const QList<DictEntry> rows = co_await searchByRussianLabel(label.text);
        for (const DictEntry &row : rows) {
            // The row's match value is weighted by the label's confidence. Example: a row whose
            // word equals a label of confidence 0.8 scores 3 × 0.8 = 2.4. The same row found
            // through another label of confidence 0.9, whose translation only contains that label,
            // scores 0.9, so 2.4 is kept.
            const double score = matchValue(label.text, row) * label.score;
            const auto known = bestScores.constFind(row.id);
            // Only a strictly higher score replaces an entry; a tie keeps the one from the earlier
            // label.
            if (known != bestScores.constEnd() && !(score > *known))
                continue;
            if (known == bestScores.constEnd())
                order << row.id;
            bestScores.insert(row.id, score);
            // The kept entry carries the new score and the label that produced it, not the row's
            // zero score.
            bestEntries.insert(row.id, DictEntry { row.id, row.ru, row.che, score, label.text });
        }
    }
    QList<DictEntry> entries;
    entries.reserve(order.size());
    for (const qint64 id : order)
        entries << bestEntries.value(id);
    // Equal scores keep the order in which their ids were first found.
    std::stable_sort(entries.begin(), entries.end(),
        [](const DictEntry &a, const DictEntry &b) { return a.score > b.score; });
    // mid returns every entry when fewer than kMaxCandidates exist.
    co_return entries.mid(0, kMaxCandidates);
}

} // namespace norvind::app
