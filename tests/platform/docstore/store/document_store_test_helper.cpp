// A second process for the document store tests; <store> is a location from TestStore:
//   write-loop <store>        rewrites one document forever, a line after each write from the 21st
//                             on (the test kills it mid-write)
//   increment <store> <n>     n increments of "counters/shared" field "value", one by one
//   echo <store> <n>          copies each document that appears in "ping" to "pong", n times
//   comment-loop <store>      adds and removes comments of ten posts forever, with the counting
//                             triggers installed, a line after each write from the 21st on (the
//                             test kills it mid-write)
//   finish <store>            installs the counting triggers, lets the store finish the trigger work
//                             that killed writers left, and exits
#include "support/test_store.h"

#include <firebase/firestore.h>
#include <firebase/store_hooks.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace norvind::firebase;

namespace {

void announce(const char *word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

QCoro::Task<void> writeLoop(FirebaseFirestore store)
{
    const QString big(20000, QLatin1Char('x'));
    for (qint64 i = 0;; ++i) {
        QVariantMap data;
        // Every field carries the same round number: a torn document would mix two rounds.
        for (int f = 0; f < 20; ++f)
            data.insert(QString::fromLatin1("f%1").arg(f), i);
        data.insert(QString::fromLatin1("padding"), big + QString::number(i));
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        QCoro::Task<void> write = store.doc(QString::fromLatin1("torn/doc%1").arg(i % 3)).set(data);
        co_await write;
        if (i >= 20)
            announce("written");
    }
}

QCoro::Task<void> increments(FirebaseFirestore store, int n)
{
    announce("ready");
    QVariantMap increment;
    increment.insert(QString::fromLatin1("value"), FieldValue::increment(qint64(1)));
    const DocumentReference counter = store.doc(QString::fromLatin1("counters/shared"));
    for (int i = 0; i < n; ++i) {
        // Named awaits (GCC 12): docs/ARCHITECTURE.md.
        QCoro::Task<void> write = counter.set(increment, SetOptions { true });
        co_await write;
    }
    QCoreApplication::exit(0);
}

// A comment moves its post's "count" in the comment's own transaction, and is marked by an
// asynchronous trigger ("marks/<comment>"), recorded with the write and finished after a kill.
void installCountingTriggers(const FirebaseFirestore &store)
{
    addTransactionTrigger(
        store, QStringLiteral("posts/{post}/comments/{comment}"), [](const WriteEvent &event) {
            QList<WriteRequest> writes;
            if (event.isUpdate())
                return writes;
            writes.append({ WriteKind::Update,
                QStringLiteral("posts/") + event.params.value(QStringLiteral("post")),
                { { QStringLiteral("count"), FieldValue::increment(qint64(event.isCreate() ? 1 : -1)) } } });
            return writes;
        });
    const FirebaseFirestore admin = store.admin();
    addTrigger(store, QStringLiteral("posts/{post}/comments/{comment}"),
        [admin](WriteEvent event) -> QCoro::Task<void> {
            if (!event.isCreate())
                co_return;
            QVariantMap mark;
            mark.insert(QStringLiteral("post"), event.params.value(QStringLiteral("post")));
            QCoro::Task<void> write
                = admin.doc(QStringLiteral("marks/") + event.params.value(QStringLiteral("comment")))
                      .set(mark);
            co_await write;
        });
}

QCoro::Task<void> commentLoop(FirebaseFirestore store)
{
    for (int p = 0; p < 10; ++p) {
        QVariantMap post;
        post.insert(QStringLiteral("count"), 0);
        try {
            QCoro::Task<void> create = store.doc(QStringLiteral("posts/p%1").arg(p)).create(post);
            co_await create;
        } catch (const FirebaseException &) {
            // Made by an earlier writer.
        }
    }
    QList<DocumentReference> mine;
    for (qint64 i = 0;; ++i) {
        QRandomGenerator *random = QRandomGenerator::global();
        if (!mine.isEmpty() && random->bounded(4) == 0) {
            QCoro::Task<void> remove = mine.takeAt(random->bounded(int(mine.size()))).remove();
            co_await remove;
        } else {
            const CollectionReference comments
                = store.collection(QStringLiteral("posts/p%1/comments").arg(random->bounded(10)));
            QCoro::Task<DocumentReference> add = comments.add({ { QStringLiteral("n"), i } });
            mine.append(co_await add);
        }
        if (i >= 20)
            announce("written");
    }
}

QCoro::Task<void> finish(FirebaseFirestore store)
{
    QCoro::Task<void> wait = waitForTriggers(store);
    co_await wait;
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const FirebaseFirestore store = norvind::testing::TestStore::openFromLocation(args.at(2));
    const QString mode = args.at(1);
    ListenerRegistration registration;
    QSet<QString> seen;
    int remaining = args.size() > 3 ? args.at(3).toInt() : 0;
    if (mode == QLatin1String("write-loop")) {
        writeLoop(store);
    } else if (mode == QLatin1String("increment")) {
        increments(store, remaining);
    } else if (mode == QLatin1String("comment-loop")) {
        installCountingTriggers(store);
        commentLoop(store);
    } else if (mode == QLatin1String("finish")) {
        installCountingTriggers(store);
        // After the installation's own turn of the event loop, which starts the recovery.
        QTimer::singleShot(0, &app, [store] { finish(store); });
    } else if (mode == QLatin1String("echo")) {
        registration = store.collection(QStringLiteral("ping"))
                           .addSnapshotListener(&app, [&](const QuerySnapshot &snapshot) {
                               for (const DocumentSnapshot &doc : snapshot.docs()) {
                                   if (seen.contains(doc.id()))
                                       continue;
                                   seen.insert(doc.id());
                                   store.doc(QStringLiteral("pong/") + doc.id()).set(doc.data()).then([&] {
                                       if (--remaining == 0)
                                           QCoreApplication::exit(0);
                                   });
                               }
                           });
        announce("ready");
    } else {
        return 2;
    }
    return app.exec();
}
