// Forum-sized embedded document store: the first page query of the forum (order by "createdAt"
// descending, limit 16) and the delay from a write to the live query's new snapshot, without and
// with an access rule.
#include "docstore/embedded_firestore.h"
#include "firebase/firestore.h"
#include "firebase/store_hooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace norvind::firebase;
using namespace norvind::docstore;

namespace {

// Seeds 10000 posts, each with 10 answer documents, plus 1000 user documents; new posts written
// later take indexes from 10000 upward.
constexpr int kPosts = 10000;
constexpr int kCommentsPerPost = 10;
constexpr int kUsers = 1000;
// Collection path that holds the posts; each post has its own "answers" subcollection.
const QString kPosts_ = QStringLiteral("questions/chechen/hattarsh");

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> *tasks)
{
    // Awaits the tasks one after another and returns only when every one has finished.
    for (QCoro::Task<void> &task : *tasks)
        co_await task;
}

// Runs the writes with many in flight at a time (each is still its own transaction).
void writeAll(std::vector<QCoro::Task<void>> tasks)
{
    // waitFor spins an event loop until the combined task ends, so the caller blocks; the vector
    // stays alive in this frame for that whole time.
    QCoro::waitFor(awaitAll(&tasks));
}

QString email(int user)
{
    // The email is also the id of the user's document under "users/".
    return QStringLiteral("user%1@example.org").arg(user);
}

QVariantMap postData(int i)
{
    // createdAt grows by one minute per index, so a higher index is always newer: post 9999 is
    // 9999 minutes after post 0 and heads the descending first page. Authors repeat every 1000
    // posts and likes cycle through 0 to 16.
    return { { QStringLiteral("author"), QStringLiteral("User %1").arg(i % kUsers) },
        { QStringLiteral("createdAt"),
            QDateTime::fromMSecsSinceEpoch(1600000000000LL + qint64(i) * 60000, Qt::UTC) },
        { QStringLiteral("content"),
            QStringLiteral("Хьо муха ву? Question number %1 about a Chechen word").arg(i) },
        { QStringLiteral("nbComments"), kCommentsPerPost },
        { QStringLiteral("language"), QStringLiteral("chechen") },
        { QStringLiteral("authorEmail"), email(i % kUsers) },
        { QStringLiteral("token"), QVariant::fromValue(nullptr) }, { QStringLiteral("likes"), i % 17 } };
}

// The temporary directory is declared before the store, so the store's files outlive it on
// destruction; nextPost is the next unused post index, shared by both live-snapshot benchmarks.
struct Forum {
    QTemporaryDir dir;
    FirebaseFirestore store;
    int nextPost = kPosts;
};

std::unique_ptr<Forum> &forumHolder()
{
    // A function-local static so main can destroy the forum explicitly while the application
    // object still exists.
    static std::unique_ptr<Forum> f;
    return f;
}

// Built and seeded on the first call only; each benchmark calls it before its timed loop, so
// seeding is never measured.
Forum &forum()
{
    std::unique_ptr<Forum> &f = forumHolder();
    if (f)
        return *f;
    f = std::make_unique<Forum>();
    EmbeddedFirestore::install();
    f->store = FirebaseFirestore::openEmbedded(f->dir.path());
    const FirebaseFirestore admin = f->store.admin();
    // Batches of 500 limit the writes in flight; std::min clamps the last user batch, giving two
    // batches of 500 here.
    for (int start = 0; start < kUsers; start += 500) {
        std::vector<QCoro::Task<void>> tasks;
        for (int u = start; u < std::min(kUsers, start + 500); ++u)
            tasks.push_back(
                admin.doc(QStringLiteral("users/") + email(u))
                    .set({ { QStringLiteral("nbQuestions"), 10 }, { QStringLiteral("nbComments"), 100 },
                        { QStringLiteral("nbPoems"), 0 }, { QStringLiteral("premium"), false },
                        { QStringLiteral("memberSince"), QDateTime::currentDateTimeUtc() } }));
        writeAll(std::move(tasks));
    }
    for (int start = 0; start < kPosts; start += 500) {
        std::vector<QCoro::Task<void>> tasks;
        // No clamp is needed because 10000 is a multiple of 500; each batch issues 500 posts plus
        // 5000 answers.
        for (int i = start; i < start + 500; ++i) {
            const QString post
                = kPosts_ + QLatin1Char('/') + QStringLiteral("post%1").arg(i, 5, 10, QLatin1Char('0'));
            tasks.push_back(admin.doc(post).set(postData(i)));
            for (int c = 0; c < kCommentsPerPost; ++c)
                tasks.push_back(admin.doc(post + QStringLiteral("/answers/c%1").arg(c))
                                    .set({ { QStringLiteral("author"), QStringLiteral("User %1").arg(c) },
                                        { QStringLiteral("content"),
                                            QStringLiteral("A comment of some length, %1").arg(c) },
                                        { QStringLiteral("authorEmail"), email((i + c) % kUsers) },
                                        { QStringLiteral("createdAt"),
                                            QDateTime::fromMSecsSinceEpoch(
                                                1600000000000LL + qint64(i) * 60000 + c, Qt::UTC) },
                                        { QStringLiteral("authorDeviceToken"), QVariant::fromValue(nullptr) },
                                        { QStringLiteral("likes"), 0 } }));
        }
        writeAll(std::move(tasks));
    }
    return *f;
}

void reportPercentiles(benchmark::State &state, std::vector<double> samplesMs)
{
    // No samples means no counters at all.
    if (samplesMs.empty())
        return;
    std::sort(samplesMs.begin(), samplesMs.end());
    // With 500 samples, p50 is index 250 and p95 is index 475 of the sorted list.
    state.counters["p50_ms"] = samplesMs[samplesMs.size() / 2];
    state.counters["p95_ms"] = samplesMs[samplesMs.size() * 95 / 100];
    state.counters["max_ms"] = samplesMs.back();
}

void BM_ForumFirstPage(benchmark::State &state)
{
    Forum &f = forum();
    const Query firstPage = f.store.collection(kPosts_).orderBy(QStringLiteral("createdAt"), true).limit(16);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QuerySnapshot snapshot = QCoro::waitFor(firstPage.get());
        samples.push_back(timer.nsecsElapsed() / 1e6);
        // With 10000 seeded posts a page of 16 must always be full.
        if (snapshot.size() != 16)
            state.SkipWithError("the first page is not 16 posts");
        benchmark::DoNotOptimize(snapshot);
    }
    reportPercentiles(state, std::move(samples));
}
BENCHMARK(BM_ForumFirstPage)->Unit(benchmark::kMillisecond)->Iterations(500);

// Writes new posts and measures each one until the live first page shows it.
void measureWriteToLiveSnapshot(benchmark::State &state)
{
    Forum &f = forum();
    const Query firstPage = f.store.collection(kPosts_).orderBy(QStringLiteral("createdAt"), true).limit(16);
    QObject context;
    QEventLoop loop;
    QString newest;
    QString awaited;
    ListenerRegistration registration
        = firstPage.addSnapshotListener(&context, [&](const QuerySnapshot &snapshot) {
              // In descending createdAt order the first document is the newest post.
              newest = snapshot.empty() ? QString() : snapshot.docs().first().id();
              if (newest == awaited)
                  loop.quit();
          });
    // Waits until the listener's snapshot already includes the newest existing post before timing
    // begins.
    awaited = QStringLiteral("post%1").arg(f.nextPost - 1, 5, 10, QLatin1Char('0')); // the newest post so far
    loop.exec(); // the first snapshot
    std::vector<double> samples;
    for (auto _ : state) {
        // The shared counter means the rule benchmark continues after the posts the plain one
        // wrote, e.g. starting at post10300.
        const int i = f.nextPost++;
        awaited = QStringLiteral("post%1").arg(i, 5, 10, QLatin1Char('0'));
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<void> write = f.store.admin().doc(kPosts_ + QLatin1Char('/') + awaited).set(postData(i));
        // The snapshot may already have arrived while set() ran; exec() is skipped then because a
        // quit() issued before exec() does not end it.
        if (newest != awaited)
            loop.exec();
        // The sample ends at the snapshot, so the remaining completion of the write is not timed.
        samples.push_back(timer.nsecsElapsed() / 1e6);
        // The write is finished before the next iteration starts.
        QCoro::waitFor(std::move(write));
    }
    reportPercentiles(state, std::move(samples));
}

void BM_WriteToLiveSnapshot(benchmark::State &state)
{
    measureWriteToLiveSnapshot(state);
}
BENCHMARK(BM_WriteToLiveSnapshot)->Unit(benchmark::kMillisecond)->Iterations(300);

// The same under an access rule, which each changed document of the page passes again.
void BM_WriteToLiveSnapshotUnderRule(benchmark::State &state)
{
    const FirebaseFirestore store = forum().store;
    // The rule allows only Get and List requests.
    setAccessRule(store, [](const AccessRequest &request) {
        return request.kind == AccessRequest::Kind::Get || request.kind == AccessRequest::Kind::List;
    });
    measureWriteToLiveSnapshot(state);
    // An empty rule removes it so later runs on the shared store are unaffected.
    setAccessRule(store, {});
}
BENCHMARK(BM_WriteToLiveSnapshotUnderRule)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before the store and any event loop are created.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    forumHolder().reset(); // closes the store while the application object still exists
    return 0;
}
