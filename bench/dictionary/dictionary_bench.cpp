// Benchmark of one dictionary search: the ten database calls that a Cyrillic search makes (three
// word, three translation, three similar-word functions and the verse search) over a synthetic
// dictionary of NORVIND_BENCH_ENTRIES entries in each word table ("10k", "100k" (the default) or
// "1M"), with the p50 and p99 of a whole search, beside a naive implementation of the same matches
// (full scans with LIKE '%…%' and an edit distance on every row; a sample of the queries at 1M) and
// a straightforward FTS5-trigram one, reported as ratios; the recall of the similar-word search on
// a set of one-letter typos; each similar-word call alone; how many similar-word answers equal those
// of comparing the term with every key (the ranking the index must keep); the size of the
// similar-word index; and the resident memory that opening the database and searching adds.
//
//   [NORVIND_BENCH_ENTRIES=1M] [NORVIND_BENCH_DATA=<folder>] dictionary_bench [--regenerate]
//       [--prepare | --generate-only] [--timings-only] [benchmark options]
//
// The database of each size is generated once and again whenever the generator or the dictionary
// schema changes (see README.md).
#include <dictionary/dictionary_procedures.h>
#include <dictionary/dictionary_schema.h>
#include <dictionary/search_keys.h>
#include <dictionary/tsv_import.h>

#include <supabase/embedded_client.h>
#include <supabase/procedure_registry.h>
#include <supabase/sqlite_rows.h>

#include "support/similar_words_reference.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

using namespace norvind;

namespace {

constexpr int kVerses = 6'236;
constexpr int kQueries = 400;
constexpr int kTypos = 200;
// Raised whenever generate() makes other data from the same parameters.
constexpr int kGeneratorVersion = 2;
constexpr quint32 kSeed = 20261214;

// Entries per word table, from NORVIND_BENCH_ENTRIES.
int entries()
{
    static const int count = [] {
        const QByteArray size = qgetenv("NORVIND_BENCH_ENTRIES").trimmed().toLower();
        if (size.isEmpty())
            return 100'000;
        const int multiplier = size.endsWith('m') ? 1'000'000 : size.endsWith('k') ? 1'000 : 1;
        bool ok = false;
        const int number = (multiplier == 1 ? size : size.chopped(1)).toInt(&ok);
        if (!ok || number <= 0)
            qFatal("NORVIND_BENCH_ENTRIES must be a count such as 10k, 100k or 1M");
        return number * multiplier;
    }();
    return count;
}

// The naive scan reads every row: a few queries are enough, fewer at large sizes.
int naiveQueries()
{
    return entries() > 100'000 ? 4 : 12;
}

// The plain comparison reads every key of a table: all queries up to 100k entries, fewer above.
int referenceQueries()
{
    return entries() > 100'000 ? 100 : kQueries;
}

// The database of the size: the build's file for the default size, else a file named by the size
// in NORVIND_BENCH_DATA (default: beside the build's file).
QString databasePath()
{
    const QFileInfo standard(QStringLiteral(NORVIND_BENCH_DATABASE));
    if (entries() == 100'000 && qEnvironmentVariableIsEmpty("NORVIND_BENCH_DATA"))
        return standard.filePath();
    QString folder = qEnvironmentVariable("NORVIND_BENCH_DATA");
    if (folder.isEmpty())
        folder = standard.path();
    return QDir(folder).filePath(QStringLiteral("synthetic_dictionary_%1.sqlite3").arg(entries()));
}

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
};

// ---- synthetic data --------------------------------------------------------------------------

const QStringList kConsonants { QStringLiteral("б"), QStringLiteral("в"), QStringLiteral("г"),
    QStringLiteral("гӀ"), QStringLiteral("д"), QStringLiteral("ж"), QStringLiteral("з"), QStringLiteral("й"),
    QStringLiteral("к"), QStringLiteral("кх"), QStringLiteral("къ"), QStringLiteral("кӀ"),
    QStringLiteral("л"), QStringLiteral("м"), QStringLiteral("н"), QStringLiteral("п"), QStringLiteral("пӀ"),
    QStringLiteral("р"), QStringLiteral("с"), QStringLiteral("т"), QStringLiteral("тӀ"), QStringLiteral("х"),
    QStringLiteral("хь"), QStringLiteral("хӀ"), QStringLiteral("ц"), QStringLiteral("цӀ"),
    QStringLiteral("ч"), QStringLiteral("чӀ"), QStringLiteral("ш"), QStringLiteral("Ӏ") };
const QStringList kVowels { QStringLiteral("а"), QStringLiteral("аь"), QStringLiteral("е"),
    QStringLiteral("и"), QStringLiteral("о"), QStringLiteral("оь"), QStringLiteral("у"), QStringLiteral("уь"),
    QStringLiteral("э"), QStringLiteral("я"), QStringLiteral("ю") };
const QStringList kRussianSyllables { QStringLiteral("ка"), QStringLiteral("ло"), QStringLiteral("ми"),
    QStringLiteral("ст"), QStringLiteral("ра"), QStringLiteral("не"), QStringLiteral("до"),
    QStringLiteral("бо"), QStringLiteral("ви"), QStringLiteral("жи"), QStringLiteral("зе"),
    QStringLiteral("ку"), QStringLiteral("ль"), QStringLiteral("пр"), QStringLiteral("ов"),
    QStringLiteral("на"), QStringLiteral("то"), QStringLiteral("ре"), QStringLiteral("ще"),
    QStringLiteral("ёж"), QStringLiteral("ый"), QStringLiteral("ть"), QStringLiteral("ск"),
    QStringLiteral("го") };

QString chechenWord(QRandomGenerator &random)
{
    QString word;
    const int syllables = 1 + int(random.bounded(4));
    for (int s = 0; s < syllables; ++s) {
        if (s > 0 || random.bounded(3) != 0)
            word += kConsonants.at(int(random.bounded(kConsonants.size())));
        word += kVowels.at(int(random.bounded(kVowels.size())));
    }
    if (random.bounded(2) == 0)
        word += kConsonants.at(int(random.bounded(kConsonants.size())));
    return word;
}

QStringList russianVocabulary(QRandomGenerator &random)
{
    QStringList words;
    for (int i = 0; i < 30'000; ++i) {
        QString word;
        const int syllables = 2 + int(random.bounded(3));
        for (int s = 0; s < syllables; ++s)
            word += kRussianSyllables.at(int(random.bounded(kRussianSyllables.size())));
        words << word;
    }
    return words;
}

// Common words are much more frequent than rare ones.
const QString &pickWord(QRandomGenerator &random, const QStringList &vocabulary)
{
    const double u = random.generateDouble();
    return vocabulary.at(int(u * u * vocabulary.size()));
}

QString phrase(QRandomGenerator &random, const QStringList &vocabulary, int minimum, int maximum)
{
    QStringList words;
    const int count = minimum + int(random.bounded(maximum - minimum + 1));
    for (int i = 0; i < count; ++i)
        words << pickWord(random, vocabulary);
    return words.join(u' ');
}

// Writes the six table files in the data build's format and builds the database from them.
void generate(const QString &output)
{
    QRandomGenerator random(kSeed);
    const QStringList vocabulary = russianVocabulary(random);
    QTemporaryDir dir;
    auto open = [&dir](const char *table, const char *header) {
        auto file
            = std::make_unique<QFile>(dir.filePath(QString::fromLatin1(table) + QStringLiteral(".tsv")));
        if (!file->open(QIODevice::WriteOnly))
            qFatal("cannot write %s", table);
        file->write(header);
        return file;
    };
    {
        auto korven = open("korven_telvar", "id\tword\tword1\ttranslate\ttranslate1\n");
        auto selmir = open("selmir_telvar", "id\tword\ttranslation\texample\tplural\tpronunciation\n");
        auto custom = open("custom_words", "id\tword\ttranslation\n");
        for (int id = 1; id <= entries(); ++id) {
            const QString k = chechenWord(random);
            const QString kt = phrase(random, vocabulary, 1, 4);
            korven->write(QStringLiteral("%1\t%2\t%3\t<i>сущ.</i> <b>1.</b> %4\t%4\n")
                              .arg(id)
                              .arg(k, QString(k).insert(1, u'^'), kt)
                              .toUtf8());
            QString s = chechenWord(random);
            s[0] = s[0].toUpper();
            selmir->write(
                QStringLiteral("%1\t%2 (д)\t1) %3; 2) %4\t\t%5ш\t\n")
                    .arg(id)
                    .arg(s, phrase(random, vocabulary, 1, 3), phrase(random, vocabulary, 1, 2), s.toLower())
                    .toUtf8());
            custom->write(QStringLiteral("%1\t%2\t%3\n")
                              .arg(id)
                              .arg(chechenWord(random), phrase(random, vocabulary, 1, 3))
                              .toUtf8());
        }
        auto verses = open("verses", "id\ttext\treference\n");
        for (int id = 1; id <= kVerses; ++id)
            verses->write(QStringLiteral("%1\t%2\t%3:%4\n")
                              .arg(id)
                              .arg(phrase(random, vocabulary, 15, 40))
                              .arg(id / 50)
                              .arg(id % 50)
                              .toUtf8());
    }
    backend::dictionary::buildDictionary(dir.path(), output);
}

// ---- which data a database holds --------------------------------------------------------------

// What a generated database was made from: the generator's version and parameters, and the
// dictionary schema the data build makes today (so a change of the search tables makes it stale).
QString generatorFingerprint()
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    supabase::registerSqlFunctions(db);
    backend::dictionary::createSchema(db);
    const QString schema = supabase::queryRows(db,
        QStringLiteral("SELECT group_concat(sql, ';') AS s FROM (SELECT sql FROM sqlite_schema WHERE sql "
                       "IS NOT NULL ORDER BY name)"))
                               .value(0)
                               .value(QStringLiteral("s"))
                               .toString();
    sqlite3_close(db);
    const QString parameters = QStringLiteral("generator %1; entries %2; verses %3; seed %4; schema %5")
                                   .arg(kGeneratorVersion)
                                   .arg(entries())
                                   .arg(kVerses)
                                   .arg(kSeed)
                                   .arg(schema);
    return QString::fromLatin1(
        QCryptographicHash::hash(parameters.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

struct Generation {
    QString fingerprint;
    QString made; // ISO 8601, UTC
};

// The generation recorded in a database file (empty when there is none or no file).
Generation recordedGeneration(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    sqlite3 *db = nullptr;
    Generation generation;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        try {
            const supabase::Row row
                = supabase::queryRows(db, QStringLiteral("SELECT fingerprint, made FROM bench_generation"))
                      .value(0);
            generation = { row.value(QStringLiteral("fingerprint")).toString(),
                row.value(QStringLiteral("made")).toString() };
        } catch (const supabase::DatabaseError &) {
            // an older file without the record: stale
        }
    }
    sqlite3_close(db);
    return generation;
}

void recordGeneration(const QString &path, const Generation &generation)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    supabase::execute(db,
        QStringLiteral("DROP TABLE IF EXISTS bench_generation; CREATE TABLE bench_generation (fingerprint "
                       "TEXT, made TEXT)"));
    supabase::queryRows(db, QStringLiteral("INSERT INTO bench_generation VALUES (?1, ?2)"),
        { generation.fingerprint, generation.made });
    sqlite3_close(db);
}

// ---- measurement helpers ---------------------------------------------------------------------

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

sqlite3 *openReadOnly()
{
    sqlite3 *db = nullptr;
    const QByteArray path = databasePath().toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        qFatal("cannot open %s", path.constData());
    supabase::registerSqlFunctions(db);
    // As the embedded client opens it.
    supabase::useAsReadOnlyFile(db);
    return db;
}

// Search texts: whole headwords, headwords with one typo, headword beginnings, and Russian words of
// the translations; as the search sends them (lower case, no spaces).
QStringList querySet(sqlite3 *db)
{
    QRandomGenerator random(7);
    QStringList queries;
    auto someRow = [&](const char *sql) {
        const supabase::Rows rows
            = supabase::queryRows(db, QString::fromLatin1(sql), { qint64(1 + random.bounded(entries())) });
        return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("w")).toString();
    };
    while (queries.size() < kQueries) {
        const int kind = int(queries.size() % 4);
        QString query;
        if (kind == 0) {
            query = backend::dictionary::searchKey(backend::dictionary::HeadwordKind::Selmir,
                someRow("SELECT word AS w FROM selmir_telvar WHERE id = ?1"));
        } else if (kind == 1) {
            query = backend::dictionary::searchKey(backend::dictionary::HeadwordKind::Korven,
                someRow("SELECT word1 AS w FROM korven_telvar WHERE id = ?1"));
            if (query.size() > 2)
                query[int(random.bounded(query.size()))]
                    = kVowels.at(int(random.bounded(kVowels.size()))).at(0);
        } else if (kind == 2) {
            query = someRow("SELECT word AS w FROM custom_words WHERE id = ?1").left(3);
        } else {
            query = someRow("SELECT translation AS w FROM custom_words WHERE id = ?1").section(u' ', 0, 0);
        }
        if (query.size() >= 2)
            queries << query;
    }
    return queries;
}

// The naive server: the same matches found by reading every row.
supabase::Rows naiveCall(sqlite3 *db, const QString &function, const QString &term)
{
    const QString key = term.toLower();
    const auto table = [&]() -> std::pair<QString, QString> {
        if (function.contains(QLatin1String("korven")))
            return { QStringLiteral("korven_telvar"), QStringLiteral("word1") };
        if (function.contains(QLatin1String("selmir")))
            return { QStringLiteral("selmir_telvar"), QStringLiteral("word") };
        return { QStringLiteral("custom_words"), QStringLiteral("word") };
    }();
    const QString translation = table.first == QLatin1String("korven_telvar")
        ? QStringLiteral("translate || ' ' || coalesce(translate1, '')")
        : QStringLiteral("translation");
    if (function == QLatin1String("search_quran"))
        return supabase::queryRows(db,
            QStringLiteral("SELECT id, text, reference FROM verses WHERE unicode_lower(text) LIKE '%' || ?1 "
                           "|| '%' LIMIT 20"),
            { key });
    if (function.endsWith(QLatin1String("_word")))
        return supabase::queryRows(db,
            QStringLiteral("SELECT * FROM %1 WHERE unicode_lower(%2) LIKE '%' || ?1 || '%' "
                           "ORDER BY %2 LIMIT 50")
                .arg(table.first, table.second),
            { key });
    if (function.endsWith(QLatin1String("_translations")))
        return supabase::queryRows(db,
            QStringLiteral("SELECT * FROM %1 WHERE unicode_lower(%2) LIKE '%' || ?1 || '%' "
                           "ORDER BY id LIMIT 50")
                .arg(table.first, translation),
            { key });
    return supabase::queryRows(db,
        QStringLiteral("SELECT * FROM %1 WHERE edit_distance(unicode_lower(%2), ?1, 2) <= 2 "
                       "ORDER BY edit_distance(unicode_lower(%2), ?1, 2) LIMIT 30")
            .arg(table.first, table.second),
        { key });
}

// ---- a straightforward FTS5-trigram version -------------------------------------------------

// Trigram indexes of the keys and of the translation and verse texts, in a file of their own beside
// the database (made once): what a first design with SQLite's trigram tokenizer would index.
QString trigramPath()
{
    return databasePath() + QStringLiteral(".trigram");
}

void buildTrigramIndexes(sqlite3 *db)
{
    using backend::dictionary::plainText;
    const QString building = trigramPath() + QStringLiteral(".part");
    QFile::remove(building);
    supabase::queryRows(db, QStringLiteral("ATTACH DATABASE ?1 AS tri"), { building });
    QString sql = QStringLiteral("BEGIN;\n");
    for (const backend::dictionary::WordTable &table : backend::dictionary::wordTables()) {
        const QString text = table.translationColumns.size() > 1
            ? QStringLiteral("translate || char(10) || coalesce(translate1, '')")
            : table.translationColumns.first();
        sql += QStringLiteral(
            "CREATE VIRTUAL TABLE tri.%1_keys USING fts5(pure, tokenize = 'trigram');\n"
            "INSERT INTO tri.%1_keys (rowid, pure) SELECT id, pure FROM main.%1_keys;\n"
            "CREATE VIRTUAL TABLE tri.%1_text USING fts5(text, tokenize = 'trigram');\n"
            "INSERT INTO tri.%1_text (rowid, text) SELECT id, plain_text(%2) FROM main.%1;\n")
                   .arg(table.table, text);
    }
    sql += QStringLiteral(
        "CREATE VIRTUAL TABLE tri.verses_text USING fts5(text, tokenize = 'trigram');\n"
        "INSERT INTO tri.verses_text (rowid, text) SELECT id, plain_text(text) FROM verses;\n"
        "COMMIT;\nDETACH DATABASE tri;");
    sqlite3_create_function(
        db, "plain_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context *context, int, sqlite3_value **values) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
            const QByteArray plain = plainText(QString::fromUtf8(text ? text : "")).toUtf8();
            sqlite3_result_text(context, plain.constData(), int(plain.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr);
    supabase::execute(db, sql);
    QFile::rename(building, trigramPath());
}

// The same ten calls over the trigram indexes: prefixes by LIKE on the key index, translations and
// verses as trigram phrases ranked by BM25, similar words among the keys sharing a trigram (keys of
// fewer than three letters have none: those are scanned) with the same edit-distance limit.
supabase::Rows trigramCall(sqlite3 *db, const QString &function, const QString &term)
{
    using namespace backend::dictionary;
    const WordTable *table = nullptr;
    for (const WordTable &candidate : wordTables()) {
        if (function.contains(candidate.table.section(u'_', 0, 0)))
            table = &candidate;
    }
    if (function == QLatin1String("search_quran"))
        return supabase::queryRows(db,
            QStringLiteral(
                "SELECT v.id, v.text, v.reference FROM (SELECT rowid AS id, rank FROM tri.verses_text "
                "WHERE verses_text MATCH ?1 ORDER BY rank LIMIT 20) m JOIN verses v ON v.id = m.id "
                "ORDER BY m.rank, v.id"),
            { ftsPhrase(term) });
    if (function.endsWith(QLatin1String("_translations")))
        return supabase::queryRows(db,
            QStringLiteral(
                "SELECT t.* FROM (SELECT rowid AS id, rank FROM tri.%1_text WHERE %1_text MATCH ?1 "
                "ORDER BY rank LIMIT 50) m JOIN %1 t ON t.id = m.id ORDER BY m.rank, t.id")
                .arg(table->table),
            { ftsPhrase(term) });
    const QString key = searchKey(table->kind, term);
    const int length = int(key.toStdU32String().size());
    if (function.endsWith(QLatin1String("_word"))) {
        const QString source = length >= 3 ? QStringLiteral("tri.%1_keys").arg(table->table)
                                           : QStringLiteral("%1_keys").arg(table->table);
        return supabase::queryRows(db,
            QStringLiteral("SELECT t.* FROM %1 k JOIN %2 t ON t.id = k.rowid WHERE k.pure LIKE ?1 || '%' "
                           "ORDER BY k.pure, t.id LIMIT 50")
                .arg(source, table->table),
            { key });
    }
    const int distance = similarDistance(key);
    if (length < 3)
        return supabase::queryRows(db,
            QStringLiteral(
                "SELECT t.* FROM %1_keys k JOIN %1 t ON t.id = k.id WHERE edit_distance(k.pure, ?1, ?2) <= "
                "?2 ORDER BY edit_distance(k.pure, ?1, ?2), k.pure, t.id LIMIT 30")
                .arg(table->table),
            { key, distance });
    QStringList trigrams;
    const std::u32string points = key.toStdU32String();
    for (std::size_t i = 0; i + 3 <= points.size(); ++i)
        trigrams << u'"'
                + QString::fromStdU32String(points.substr(i, 3)).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return supabase::queryRows(db,
        QStringLiteral(
            "SELECT t.* FROM tri.%1_keys k JOIN %1 t ON t.id = k.rowid WHERE %1_keys MATCH ?3 AND "
            "edit_distance(k.pure, ?1, ?2) <= ?2 ORDER BY edit_distance(k.pure, ?1, ?2), k.pure, t.id "
            "LIMIT 30")
            .arg(table->table),
        { key, distance, trigrams.join(QStringLiteral(" OR ")) });
}

// ---- typo recall -----------------------------------------------------------------------------

struct Typo {
    std::size_t table; // in wordTables()
    QString term;
};

struct Recall {
    int shortFound = 0, shortTotal = 0, longFound = 0, longTotal = 0;
    std::vector<Typo> typos;
};

// Headwords with one letter changed, half of them short (3 to 5 letters: distance-1 search) and half
// long; a typo counts as found when the table's similar-word search returns the intended headword.
Recall typoRecall(sqlite3 *db, const supabase::ProcedureRegistry &registry)
{
    using namespace backend::dictionary;
    QRandomGenerator random(31);
    QString letters;
    for (const QStringList *list : { &kConsonants, &kVowels }) {
        for (const QString &letter : *list) {
            if (!letters.contains(letter.back()))
                letters += letter.back();
        }
    }
    Recall recall;
    int attempt = 0;
    while (recall.shortTotal + recall.longTotal < kTypos) {
        const std::size_t tableIndex = std::size_t(attempt++ % 3);
        const WordTable &table = wordTables().at(tableIndex);
        const supabase::Rows rows = supabase::queryRows(db,
            QStringLiteral("SELECT pure FROM %1_keys WHERE id = ?1").arg(table.table),
            { qint64(1 + random.bounded(entries())) });
        const QString key
            = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("pure")).toString();
        const bool isShort = key.size() >= 3 && key.size() < kLongKeyLength;
        if (key.size() < 3 || (isShort ? recall.shortTotal : recall.longTotal) >= kTypos / 2)
            continue;
        QString typo = key;
        const int position = int(random.bounded(typo.size()));
        while (typo == key)
            typo[position] = letters.at(int(random.bounded(letters.size())));
        const QString function = QStringLiteral("search_%1_similar").arg(table.table.section(u'_', 0, 0));
        bool found = false;
        for (const supabase::Row &row :
            (*registry.find(function))(db, { { QStringLiteral("search_term"), typo } }))
            found = found || searchKey(table.kind, row.value(table.headwordColumn).toString()) == key;
        (isShort ? recall.shortTotal : recall.longTotal) += 1;
        (isShort ? recall.shortFound : recall.longFound) += found ? 1 : 0;
        recall.typos.push_back({ tableIndex, typo });
    }
    return recall;
}

// ---- similar-word answers against comparing the term with every key -------------------------

struct SimilarOverlap {
    int identical = 0, answers = 0;
    long shared = 0, rows = 0;
};

// The similar-word answers of the index beside those of the plain comparison with every key (the
// ranking they must keep): over the first `queries` of the benchmark's queries, each in the three
// tables, and over the typos.
std::pair<SimilarOverlap, SimilarOverlap> similarOverlap(sqlite3 *db,
    const supabase::ProcedureRegistry &registry, const QStringList &queries, const std::vector<Typo> &typos)
{
    using namespace backend::dictionary;
    SimilarOverlap onQueries;
    SimilarOverlap onTypos;
    auto compare = [&](SimilarOverlap &overlap, const testing::SimilarWordsReference &reference,
                       const supabase::Procedure &similar, const QString &term) {
        const QList<qint64> expected = reference.ids(term);
        QList<qint64> ours;
        for (const supabase::Row &row : similar(db, { { QStringLiteral("search_term"), term } }))
            ours << row.value(QStringLiteral("id")).toLongLong();
        overlap.answers += 1;
        overlap.identical += ours == expected ? 1 : 0;
        overlap.rows += expected.size();
        for (const qint64 id : expected)
            overlap.shared += ours.contains(id) ? 1 : 0;
    };
    // One table's keys in memory at a time (a million of them take a few hundred megabytes).
    for (std::size_t t = 0; t < wordTables().size(); ++t) {
        const WordTable &table = wordTables().at(t);
        const testing::SimilarWordsReference reference(db, table);
        const supabase::Procedure similar
            = *registry.find(QStringLiteral("search_%1_similar").arg(table.table.section(u'_', 0, 0)));
        for (const QString &query : queries)
            compare(onQueries, reference, similar, query);
        for (const Typo &typo : typos) {
            if (typo.table == t)
                compare(onTypos, reference, similar, typo.term);
        }
    }
    return { onQueries, onTypos };
}

// Bytes on disk of the similar-word index (the "T_similar" tables and the key-order indexes).
std::pair<qint64, qint64> similarIndexBytes(sqlite3 *db)
{
    const supabase::Row row = supabase::queryRows(db,
        QStringLiteral("SELECT (SELECT sum(pgsize) FROM dbstat WHERE name LIKE '%\\_similar' ESCAPE '\\') AS "
                       "similar, (SELECT sum(pgsize) FROM dbstat WHERE name LIKE '%\\_keys\\_order' ESCAPE "
                       "'\\') AS keys"))
                                  .value(0);
    return { row.value(QStringLiteral("similar")).toLongLong(),
        row.value(QStringLiteral("keys")).toLongLong() };
}

// ---- translation and verse answers against a ranking of every match ---------------------------

struct Overlap {
    int identical = 0, answers = 0;
    long shared = 0, rows = 0;
};

// The answers of the translation and verse functions beside those of a full-text query that ranks
// every match (BM25, then id), over the benchmark's queries.
Overlap rankingOverlap(sqlite3 *db, const supabase::ProcedureRegistry &registry, const QStringList &queries)
{
    using namespace backend::dictionary;
    Overlap overlap;
    for (const QString &query : queries) {
        for (const QString &function : kFunctions) {
            if (!function.endsWith(QLatin1String("_translations"))
                && function != QLatin1String("search_quran"))
                continue;
            const bool verses = function == QLatin1String("search_quran");
            const QString fts = verses ? QStringLiteral("verses_fts")
                                       : QStringLiteral("%1_telvar_fts").arg(function.section(u'_', 1, 1));
            const QString phrase = ftsPhrase(query);
            QList<qint64> all;
            if (!phrase.isEmpty()) {
                for (const supabase::Row &row : supabase::queryRows(db,
                         QStringLiteral(
                             "SELECT rowid AS id FROM %1 WHERE %1 MATCH ?1 ORDER BY rank, rowid LIMIT %2")
                             .arg(fts.startsWith(QLatin1String("custom")) ? QStringLiteral("custom_words_fts")
                                                                          : fts)
                             .arg(verses ? kVerseLimit : kTranslationLimit),
                         { phrase }))
                    all << row.value(QStringLiteral("id")).toLongLong();
            }
            QList<qint64> ours;
            for (const supabase::Row &row :
                (*registry.find(function))(db, { { QStringLiteral("search_term"), query } }))
                ours << row.value(QStringLiteral("id")).toLongLong();
            overlap.answers += 1;
            overlap.identical += ours == all ? 1 : 0;
            overlap.rows += all.size();
            for (const qint64 id : all)
                overlap.shared += ours.contains(id) ? 1 : 0;
        }
    }
    return overlap;
}

// ---- reports ---------------------------------------------------------------------------------

// p50 and p99 of each benchmark, for the ratios printed at the end.
std::map<std::string, std::pair<double, double>> percentiles;

void reportPercentiles(benchmark::State &state, const std::string &name, std::vector<double> milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    auto at = [&](double q) {
        return milliseconds.at(std::min(milliseconds.size() - 1, std::size_t(q * milliseconds.size())));
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["searches"] = double(milliseconds.size());
    percentiles[name] = { at(0.50), at(0.99) };
}

struct Fixture {
    QStringList queries;
    supabase::ProcedureRegistry registry;
    sqlite3 *db = nullptr;
    long openedKiB = 0;
};
Fixture *fixture = nullptr;

// The ten calls of one search, each through its registered procedure on the open connection.
void BM_Search(benchmark::State &state)
{
    std::vector<supabase::Procedure> procedures;
    for (const QString &name : kFunctions)
        procedures.push_back(*fixture->registry.find(name));
    std::vector<double> samples;
    std::vector<double> perFunction(procedures.size());
    std::vector<std::vector<double>> functionSamples(procedures.size());
    std::size_t next = 0;
    long rows = 0;
    for (auto _ : state) {
        const QVariantMap arguments { { QStringLiteral("search_term"),
            fixture->queries.at(int(next++ % fixture->queries.size())) } };
        QElapsedTimer timer;
        timer.start();
        qint64 last = 0;
        for (std::size_t i = 0; i < procedures.size(); ++i) {
            rows += procedures[i](fixture->db, arguments).size();
            const qint64 now = timer.nsecsElapsed();
            perFunction[i] += double(now - last) / 1e6;
            functionSamples[i].push_back(double(now - last) / 1e6);
            last = now;
        }
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    reportPercentiles(state, "ten_calls", samples);
    // Mean and median time of each function, to show where a search spends it (on a loaded machine
    // the means follow the slowest calls, the medians the usual ones).
    for (std::size_t i = 0; i < procedures.size(); ++i) {
        const std::string name = kFunctions.at(int(i)).mid(7).toStdString();
        state.counters[name + "_ms"] = perFunction[i] / double(samples.size());
        std::vector<double> &own = functionSamples[i];
        std::nth_element(own.begin(), own.begin() + std::ptrdiff_t(own.size() / 2), own.end());
        state.counters[name + "_p50_ms"] = own[own.size() / 2];
    }
    state.counters["rows_per_search"] = double(rows) / double(samples.size());
    state.counters["rss_added_MiB"] = fixture->openedKiB / 1024.0;
}

// The same ten calls through the embedded client as the search makes them: one batch, one trip to
// the worker thread and one resumption on the caller.
void BM_SearchThroughClient(benchmark::State &state)
{
    supabase::EmbeddedClient client(databasePath(), fixture->registry);
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString term = fixture->queries.at(int(next++ % fixture->queries.size()));
        QElapsedTimer timer;
        timer.start();
        QList<supabase::RpcCall> calls;
        for (const QString &name : kFunctions)
            calls << supabase::RpcCall { name, { { QStringLiteral("search_term"), term } }, {} };
        QEventLoop loop;
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            co_await client.rpcBatch(calls);
            done = true;
            loop.quit();
        };
        auto running = task();
        if (!done) // a fast answer may already be in
            loop.exec();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    reportPercentiles(state, "through_client", samples);
}

// Each similar-word call alone: the three functions in turn over the queries.
void BM_SimilarCall(benchmark::State &state)
{
    std::vector<supabase::Procedure> procedures;
    for (const QString &name : kFunctions) {
        if (name.endsWith(QLatin1String("_similar")))
            procedures.push_back(*fixture->registry.find(name));
    }
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t call = next++;
        const QVariantMap arguments { { QStringLiteral("search_term"),
            fixture->queries.at(int(call / procedures.size() % std::size_t(fixture->queries.size()))) } };
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(procedures[call % procedures.size()](fixture->db, arguments));
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    reportPercentiles(state, "similar_call", samples);
}

// The ten calls of an alternative implementation over the first `queries` queries of the set.
void searchOtherWay(benchmark::State &state, const std::string &name, int queries,
    supabase::Rows (*call)(sqlite3 *, const QString &, const QString &))
{
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString term = fixture->queries.at(int(next++ % queries));
        QElapsedTimer timer;
        timer.start();
        for (const QString &function : kFunctions)
            benchmark::DoNotOptimize(call(fixture->db, function, term));
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    reportPercentiles(state, name, samples);
}

void BM_NaiveSearch(benchmark::State &state)
{
    searchOtherWay(state, "naive", naiveQueries(), naiveCall);
}

void BM_TrigramSearch(benchmark::State &state)
{
    searchOtherWay(state, "trigram", int(fixture->queries.size()), trigramCall);
}

// Makes the database (and the trigram file beside it) again when it is missing, stale or asked for,
// in a child process, so that this one's resident memory holds only the search; answers its
// generation.
Generation currentDatabase(const QCoreApplication &app, bool regenerate)
{
    const QString database = databasePath();
    const QString fingerprint = generatorFingerprint();
    Generation generation = recordedGeneration(database);
    if (regenerate || generation.fingerprint != fingerprint) {
        std::fprintf(stderr, "generating %s (%s) ...\n", qPrintable(database),
            regenerate                      ? "asked for"
                : generation.made.isEmpty() ? "none there, or made before generations were recorded"
                                            : "made by another generator or schema");
        if (QProcess::execute(app.applicationFilePath(), { QStringLiteral("--generate-only") }) != 0)
            qFatal("the generation failed");
        generation = recordedGeneration(database);
    }
    if (recordedGeneration(trigramPath()).made != generation.made) {
        std::fprintf(stderr, "indexing %s ...\n", qPrintable(trigramPath()));
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(
                database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(database));
        buildTrigramIndexes(db);
        sqlite3_close(db);
        recordGeneration(trigramPath(), generation);
    }
    return generation;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString database = databasePath();
    QDir().mkpath(QFileInfo(database).path());
    if (app.arguments().contains(QStringLiteral("--generate-only"))) {
        generate(database);
        recordGeneration(
            database, { generatorFingerprint(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate) });
        return 0;
    }
    const Generation generation
        = currentDatabase(app, app.arguments().contains(QStringLiteral("--regenerate")));
    const QString measured = QStringLiteral("database %1, made %2 (generator %3)")
                                 .arg(database, generation.made, generation.fingerprint);
    std::printf("%s\n", qPrintable(measured));
    if (app.arguments().contains(QStringLiteral("--prepare")))
        return 0;

    Fixture state;
    fixture = &state;
    backend::dictionary::registerDictionaryProcedures(state.registry);
    // --timings-only leaves out the answers' checks (for runs under a profiler).
    const bool checks = !app.arguments().contains(QStringLiteral("--timings-only"));
    Recall recall;
    Overlap overlap;
    std::pair<SimilarOverlap, SimilarOverlap> similar;
    std::pair<qint64, qint64> indexBytes;
    {
        sqlite3 *db = openReadOnly();
        state.queries = querySet(db);
        if (checks) {
            recall = typoRecall(db, state.registry);
            overlap = rankingOverlap(db, state.registry, state.queries);
            similar
                = similarOverlap(db, state.registry, state.queries.mid(0, referenceQueries()), recall.typos);
        }
        indexBytes = similarIndexBytes(db);
        sqlite3_close(db);
    }

    // Resident memory added by opening the database and running every query once.
    const long before = residentKiB();
    state.db = openReadOnly();
    for (const QString &query : state.queries) {
        for (const QString &name : kFunctions)
            (*state.registry.find(name))(state.db, { { QStringLiteral("search_term"), query } });
    }
    state.openedKiB = residentKiB() - before;
    supabase::queryRows(state.db, QStringLiteral("ATTACH DATABASE ?1 AS tri"), { trigramPath() });

    benchmark::RegisterBenchmark("dictionary/search_ten_calls", BM_Search)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2000);
    benchmark::RegisterBenchmark("dictionary/similar_call", BM_SimilarCall)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3 * kQueries);
    benchmark::RegisterBenchmark("dictionary/search_ten_calls_through_client", BM_SearchThroughClient)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1000);
    benchmark::RegisterBenchmark("dictionary/trigram_search_ten_calls", BM_TrigramSearch)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kQueries);
    benchmark::RegisterBenchmark("dictionary/naive_search_ten_calls", BM_NaiveSearch)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(naiveQueries());
    std::vector<char *> args(argv, argv + argc);
    args.erase(
        std::remove_if(args.begin(), args.end(),
            [](char *a) { return QByteArray(a) == "--regenerate" || QByteArray(a) == "--timings-only"; }),
        args.end());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(state.db);

    std::printf("\n%d entries per word table; %s\n", entries(), qPrintable(measured));
    const auto ours = percentiles.find("ten_calls");
    if (ours != percentiles.end()) {
        for (const char *other : { "naive", "trigram" }) {
            const auto it = percentiles.find(other);
            if (it != percentiles.end())
                std::printf("%s / ten calls: p50 %.0fx, p99 %.0fx\n", other,
                    it->second.first / ours->second.first, it->second.second / ours->second.second);
        }
    }
    std::printf("similar-word index on disk: %.1f MiB (index) + %.1f MiB (key order), database %.1f MiB\n",
        double(indexBytes.first) / 1048576.0, double(indexBytes.second) / 1048576.0,
        double(QFileInfo(database).size()) / 1048576.0);
    if (!checks)
        return 0;
    std::printf("typo recall: %d of %d (short %d of %d, long %d of %d)\n",
        recall.shortFound + recall.longFound, recall.shortTotal + recall.longTotal, recall.shortFound,
        recall.shortTotal, recall.longFound, recall.longTotal);
    std::printf("translation and verse answers equal to ranking every match: %d of %d (%ld of %ld rows)\n",
        overlap.identical, overlap.answers, overlap.shared, overlap.rows);
    std::printf("similar-word answers equal to comparing every key: queries %d of %d (%ld of %ld rows), "
                "typos %d of %d (%ld of %ld rows)\n",
        similar.first.identical, similar.first.answers, similar.first.shared, similar.first.rows,
        similar.second.identical, similar.second.answers, similar.second.shared, similar.second.rows);
    return 0;
}
