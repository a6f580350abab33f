// Benchmark of one dictionary search as the page sends it: the time from the search event to its
// result state, through SearchWordBloc, the real queries and the embedded database on its worker
// thread, over synthetic dictionaries of 100,000 entries per word table. The queries mix exact
// headwords, Russian words of the translations, headwords with one wrong letter, and headwords
// written with "йа" that only the rewrite to "я" finds. Reports p50 and p99.
//
//   search_bench [benchmark options]
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_bloc.h"

#include <dictionary/dictionary_procedures.h>
#include <dictionary/search_keys.h>
#include <supabase/embedded_client.h>
#include <supabase/sqlite_rows.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace norvind;

namespace {

constexpr int kEntries = 100'000;
constexpr int kQueriesPerKind = 100;

// No network in a benchmark: every query of the set is Cyrillic, so nothing is translated.
class NoTranslator : public plugins::Translator {
public:
    QCoro::Task<QString> translate(QString, QString, QString) override
    {
        throw plugins::TranslationError("no translation in the benchmark");
        co_return QString();
    }
};

// The same procedures run at once on the calling thread: the search without the worker thread's
// hand-overs, to tell the cost of the hops from that of the database functions.
class DirectClient : public supabase::SupabaseClient {
public:
    DirectClient(sqlite3 *db, const supabase::ProcedureRegistry &registry)
        : db_(db)
        , registry_(registry)
    { }
    QCoro::Task<supabase::Rows> select(supabase::TableQuery) override { co_return supabase::Rows(); }
    QCoro::Task<supabase::Rows> rpc(QString function, QVariantMap arguments) override
    {
        co_return (*registry_.find(function))(db_, arguments);
    }

private:
    sqlite3 *db_;
    const supabase::ProcedureRegistry &registry_;
};

struct Query {
    QString text;
    const char *kind;
};

QString someValue(sqlite3 *db, const char *sql, QRandomGenerator &random)
{
    const supabase::Rows rows
        = supabase::queryRows(db, QString::fromLatin1(sql), { qint64(1 + random.bounded(kEntries)) });
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("w")).toString();
}

std::vector<Query> querySet(sqlite3 *db)
{
    using backend::dictionary::HeadwordKind;
    using backend::dictionary::searchKey;
    QRandomGenerator random(11);
    std::vector<Query> exact, translations, typos, rewrites;
    while (int(exact.size()) < kQueriesPerKind) {
        const QString key = searchKey(HeadwordKind::Korven,
            someValue(db, "SELECT word1 AS w FROM korven_telvar WHERE id = ?1", random));
        if (key.size() >= 2)
            exact.push_back({ key, "exact" });
    }
    while (int(translations.size()) < kQueriesPerKind) {
        const QString word = someValue(db, "SELECT translation AS w FROM custom_words WHERE id = ?1", random)
                                 .section(u' ', 0, 0);
        if (word.size() >= 2)
            translations.push_back({ word, "translation" });
    }
    const QString vowels = QStringLiteral("аеиоуэ");
    while (int(typos.size()) < kQueriesPerKind) {
        QString key = searchKey(
            HeadwordKind::Selmir, someValue(db, "SELECT word AS w FROM selmir_telvar WHERE id = ?1", random))
                          .toLower();
        if (key.size() < 3)
            continue;
        key[int(random.bounded(key.size()))] = vowels.at(int(random.bounded(vowels.size())));
        typos.push_back({ key, "typo" });
    }
    const supabase::Rows withYa = supabase::queryRows(db,
        QStringLiteral("SELECT word AS w FROM custom_words WHERE word LIKE '%я%' LIMIT ?1"),
        { kQueriesPerKind });
    for (const supabase::Row &row : withYa)
        rewrites.push_back(
            { row.value(QStringLiteral("w")).toString().replace(u'я', QStringLiteral("йа")), "rewrite" });
    std::vector<Query> all;
    for (int i = 0; i < kQueriesPerKind; ++i)
        for (auto *list : { &exact, &translations, &typos, &rewrites })
            if (i < int(list->size()))
                all.push_back((*list)[size_t(i)]);
    return all;
}

struct Fixture {
    std::vector<Query> queries;
    supabase::ProcedureRegistry registry;
    sqlite3 *db = nullptr; // for the direct client
};
Fixture *fixture = nullptr;

void reportPercentiles(benchmark::State &state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms.at(std::min(ms.size() - 1, std::size_t(q * double(ms.size())))); };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
    state.counters["searches"] = double(ms.size());
}

// One search per iteration: SearchWord sent, the loop runs until its success is emitted.
void BM_SearchWordToSuccess(benchmark::State &state, const char *kind, bool direct)
{
    if (direct)
        app::SupabaseConfig::setClient(std::make_unique<DirectClient>(fixture->db, fixture->registry));
    else
        app::SupabaseConfig::setClient(std::make_unique<supabase::EmbeddedClient>(
            QStringLiteral(NORVIND_BENCH_DATABASE), fixture->registry));
    app::SearchWordBloc bloc(std::make_shared<NoTranslator>());
    std::vector<Query> queries;
    for (const Query &q : fixture->queries)
        if (!kind || qstrcmp(q.kind, kind) == 0)
            queries.push_back(q);
    QEventLoop loop;
    QString expected;
    long found = 0;
    auto sub = bloc.listen([&](const app::SearchWordState &s) {
        if (const auto *ok = std::get_if<app::SearchWordSuccess>(&s); ok && ok->query == expected) {
            found += ok->words.size() + ok->translationWords.size() + ok->similarWords.size();
            loop.quit();
        }
    });
    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        expected = queries[next++ % queries.size()].text;
        QElapsedTimer timer;
        timer.start();
        bloc.add(app::SearchWord { expected });
        if (!std::holds_alternative<app::SearchWordSuccess>(bloc.state()))
            loop.exec();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    reportPercentiles(state, samples);
    state.counters["words_per_search"] = double(found) / double(samples.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The dictionary benchmark makes the database of the default size again when it is missing or
    // stale, and says which one this is.
    QProcess prepare;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NORVIND_BENCH_ENTRIES"));
    environment.remove(QStringLiteral("NORVIND_BENCH_DATA"));
    prepare.setProcessEnvironment(environment);
    prepare.setProcessChannelMode(QProcess::ForwardedChannels);
    prepare.start(QStringLiteral(NORVIND_DICTIONARY_BENCH), { QStringLiteral("--prepare") });
    if (!prepare.waitForFinished(-1) || prepare.exitStatus() != QProcess::NormalExit
        || prepare.exitCode() != 0)
        return 1;
    Fixture state;
    fixture = &state;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(NORVIND_BENCH_DATABASE, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    supabase::useAsReadOnlyFile(db); // as the embedded client opens it
    state.queries = querySet(db);
    state.db = db;
    backend::dictionary::registerDictionaryProcedures(state.registry);

    const int iterations = int(state.queries.size()) * 3;
    benchmark::RegisterBenchmark("search/SearchWord_to_success/all",
        [](benchmark::State &st) { BM_SearchWordToSuccess(st, nullptr, false); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    for (const char *kind : { "exact", "translation", "typo", "rewrite" })
        benchmark::RegisterBenchmark((std::string("search/SearchWord_to_success/") + kind).c_str(),
            [kind](benchmark::State &st) { BM_SearchWordToSuccess(st, kind, false); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(300);
    benchmark::RegisterBenchmark("search/SearchWord_to_success_without_worker_thread/all",
        [](benchmark::State &st) { BM_SearchWordToSuccess(st, nullptr, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(db);
    return 0;
}
