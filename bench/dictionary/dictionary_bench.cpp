// Benchmark of one dictionary search: the ten database calls that a Cyrillic search makes (three
// word, three translation, three similar-word functions and the verse search) over a synthetic
// dictionary of 100,000 entries in each word table, with the p50 and p99 of a whole search, beside
// a naive implementation of the same matches (full scans with LIKE '%…%' and an edit distance on
// every row), and the resident memory that opening the database and searching adds.
//
//   dictionary_bench [--regenerate] [benchmark options]
#include <dictionary/dictionary_procedures.h>
#include <dictionary/search_keys.h>
#include <dictionary/tsv_import.h>

#include <supabase/embedded_client.h>
#include <supabase/procedure_registry.h>
#include <supabase/sqlite_rows.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace norvind;

namespace {

constexpr int kEntries = 100'000;
constexpr int kVerses = 6'236;
constexpr int kQueries = 400;
constexpr int kNaiveQueries = 12;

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
    QRandomGenerator random(20261214);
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
        for (int id = 1; id <= kEntries; ++id) {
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
    if (sqlite3_open_v2(NORVIND_BENCH_DATABASE, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        qFatal("cannot open %s", NORVIND_BENCH_DATABASE);
    supabase::registerSqlFunctions(db);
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
            = supabase::queryRows(db, QString::fromLatin1(sql), { qint64(1 + random.bounded(kEntries)) });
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

void reportPercentiles(benchmark::State &state, std::vector<double> milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    auto at = [&](double q) {
        return milliseconds.at(std::min(milliseconds.size() - 1, std::size_t(q * milliseconds.size())));
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["searches"] = double(milliseconds.size());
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
            last = now;
        }
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    reportPercentiles(state, samples);
    // Mean time of each function, to show where a search spends it.
    for (std::size_t i = 0; i < procedures.size(); ++i)
        state.counters[kFunctions.at(int(i)).mid(7).toStdString() + "_ms"]
            = perFunction[i] / double(samples.size());
    state.counters["rows_per_search"] = double(rows) / double(samples.size());
    state.counters["rss_added_MiB"] = fixture->openedKiB / 1024.0;
}

// The same ten calls through the embedded client: worker thread and resumption on the caller.
void BM_SearchThroughClient(benchmark::State &state)
{
    supabase::EmbeddedClient client(QStringLiteral(NORVIND_BENCH_DATABASE), fixture->registry);
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString term = fixture->queries.at(int(next++ % fixture->queries.size()));
        QElapsedTimer timer;
        timer.start();
        const QVariantMap arguments { { QStringLiteral("search_term"), term } };
        for (const QString &name : kFunctions) {
            QEventLoop loop;
            bool done = false;
            // (QStringLiteral inside a coroutine lambda trips GCC 12, hence the map built above.)
            auto task = [&]() -> QCoro::Task<> {
                co_await client.rpc(name, arguments);
                done = true;
                loop.quit();
            };
            auto running = task();
            if (!done) // a fast answer may already be in
                loop.exec();
        }
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    reportPercentiles(state, samples);
}

void BM_NaiveSearch(benchmark::State &state)
{
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const QString term = fixture->queries.at(int(next++ % kNaiveQueries));
        QElapsedTimer timer;
        timer.start();
        for (const QString &name : kFunctions)
            benchmark::DoNotOptimize(naiveCall(fixture->db, name, term));
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    reportPercentiles(state, samples);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool regenerate = app.arguments().contains(QStringLiteral("--regenerate"));
    if (app.arguments().contains(QStringLiteral("--generate-only"))) {
        generate(QStringLiteral(NORVIND_BENCH_DATABASE));
        return 0;
    }
    if (regenerate || !QFile::exists(QStringLiteral(NORVIND_BENCH_DATABASE))) {
        // Generated in a child process so that this one's resident memory holds only the search.
        std::fprintf(stderr, "generating %s ...\n", NORVIND_BENCH_DATABASE);
        if (QProcess::execute(app.applicationFilePath(), { QStringLiteral("--generate-only") }) != 0)
            return 1;
    }

    Fixture state;
    fixture = &state;
    {
        sqlite3 *db = openReadOnly();
        state.queries = querySet(db);
        sqlite3_close(db);
    }
    backend::dictionary::registerDictionaryProcedures(state.registry);

    // Resident memory added by opening the database and running every query once.
    const long before = residentKiB();
    state.db = openReadOnly();
    for (const QString &query : state.queries) {
        for (const QString &name : kFunctions)
            (*state.registry.find(name))(state.db, { { QStringLiteral("search_term"), query } });
    }
    state.openedKiB = residentKiB() - before;

    benchmark::RegisterBenchmark("dictionary/search_ten_calls", BM_Search)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2000);
    benchmark::RegisterBenchmark("dictionary/search_ten_calls_through_client", BM_SearchThroughClient)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1000);
    benchmark::RegisterBenchmark("dictionary/naive_search_ten_calls", BM_NaiveSearch)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kNaiveQueries);
    std::vector<char *> args(argv, argv + argc);
    args.erase(
        std::remove_if(args.begin(), args.end(), [](char *a) { return QByteArray(a) == "--regenerate"; }),
        args.end());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(state.db);
    return 0;
}
