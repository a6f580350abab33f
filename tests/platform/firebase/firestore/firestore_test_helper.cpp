// A second process for the document store tests:
//   write-loop <folder>           rewrites one document forever (the test kills it mid-write)
//   increment <folder> <n>        n increments of "counters/shared" field "value", one by one
//   echo <folder> <n>             copies each document that appears in "ping" to "pong", n times
#include "firebase/firestore.h"

#include <QCoreApplication>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace norvind::firebase;

namespace {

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
        if (i == 20) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
    }
}

QCoro::Task<void> increments(FirebaseFirestore store, int n)
{
    std::printf("ready\n");
    std::fflush(stdout);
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const FirebaseFirestore store = FirebaseFirestore::openEmbedded(args.at(2));
    const QString mode = args.at(1);
    ListenerRegistration registration;
    QSet<QString> seen;
    int remaining = args.size() > 3 ? args.at(3).toInt() : 0;
    if (mode == QLatin1String("write-loop")) {
        writeLoop(store);
    } else if (mode == QLatin1String("increment")) {
        increments(store, remaining);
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
        std::printf("ready\n");
        std::fflush(stdout);
    } else {
        return 2;
    }
    return app.exec();
}
