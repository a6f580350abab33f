// A second process for the callables tests: like|unlike <folder> <uid> <n> likes (or unlikes) the
// approved poems "poems/p0" … p<n-1> and the posts of the same ids, as the given user, one after the
// other, through the callables running over the store in the folder.
#include "support/fixed_identity.h"

#include <community/callables.h>
#include <firebase/firestore.h>
#include <firebase/functions.h>
#include <firebase/identity.h>

#include <QCoreApplication>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace norvind::firebase;
using norvind::testing::FixedIdentity;

namespace {

// Calls the poem callable, then the post callable, for each id from p0 to p<n-1>, awaiting each
// call before starting the next. A failure on an id is printed and counted. When the poem call
// throws, the post call for that id is skipped. Ends the event loop with 0 if no call failed, and
// 1 otherwise.
QCoro::Task<void> likeAll(int n, bool like)
{
    const FirebaseFunctions functions
        = FirebaseFunctions::instanceFor(QString::fromLatin1("europe-central2"));
    // The verb picks the callable names: like gives onIncrementPoemLikes and onIncrementPostLikes,
    // and unlike gives the two Decrement names.
    const QString change = QString::fromLatin1(like ? "Increment" : "Decrement");
    const HttpsCallable poems = functions.httpsCallable(QString::fromLatin1("on%1PoemLikes").arg(change));
    const HttpsCallable posts = functions.httpsCallable(QString::fromLatin1("on%1PostLikes").arg(change));
    // Printed and flushed once both callables exist and before the first call. Without the flush,
    // stdout sent to a pipe stays buffered and the line would show up late.
    std::printf("ready\n");
    std::fflush(stdout);
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        const QString id = QString::fromLatin1("p%1").arg(i);
        try {
            // Named awaits (GCC 12): docs/ARCHITECTURE.md.
            QCoro::Task<HttpsCallableResult> poem
                = poems.call(QVariantMap { { QString::fromLatin1("poemId"), id } });
            co_await poem;
            QCoro::Task<HttpsCallableResult> post
                = posts.call(QVariantMap { { QString::fromLatin1("postId"), id } });
            co_await post;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            ++failures;
        }
    }
    // Only reached after every id has been tried, so one failed id does not stop the later ones.
    QCoreApplication::exit(failures == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name plus exactly four arguments are required. Any other shape, or a verb other
    // than like or unlike, exits with 2 before a store is opened.
    if (args.size() != 5 || (args.at(1) != QLatin1String("like") && args.at(1) != QLatin1String("unlike")))
        return 2;
    const bool like = args.at(1) == QLatin1String("like");
    const FirebaseFirestore store = FirebaseFirestore::openEmbedded(args.at(2));
    // The callables are registered over the backend-rights view of the store before the loop
    // starts. They are unregistered only after exec returns.
    norvind::backend::community::registerCallables(store.admin());
    CallerIdentity caller;
    caller.uid = args.at(3);
    caller.email = args.at(3) + QString::fromLatin1("@example.com");
    caller.emailVerified = true;
    FixedIdentity identity;
    identity.caller = caller;
    // identity is a local of main. The provider is cleared after exec returns, before identity
    // goes out of scope.
    setIdentityProvider(&identity);
    // toInt gives 0 for text that is not a number. The loop then makes no call and the exit code
    // is 0; a negative count behaves the same way.
    const int n = args.at(4).toInt();
    // The start is deferred to the running loop, because QCoreApplication::exit does nothing while
    // no event loop runs. If likeAll ran before exec, the loop would never end.
    QTimer::singleShot(0, &app, [n, like] { likeAll(n, like); });
    const int code = QCoreApplication::exec();
    setIdentityProvider(nullptr);
    norvind::backend::community::unregisterCallables();
    return code;
}
