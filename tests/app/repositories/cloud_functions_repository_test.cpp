// CloudFunctionsRepository against the in-process functions runtime: the payloads sent, one error
// snack bar and false for every failure (server error, time-out, missing function), and the
// community's own functions acting for the signed-in caller.
#include "support/fixed_identity.h"
#include "support/repository_test_setup.h"

#include "repositories/cloud_functions_repository.h"
#include "repositories/firestore_repository.h"

#include <community/callables.h>
#include <firebase/functions.h>
#include <firebase/identity.h>

#include <QTest>
#include <qcoro/qcorosignal.h>

using namespace norvind;
using app::CloudFunctionsRepository;
using firebase::CallableContext;
using norvind::testing::FixedIdentity;
using testing::SnackBars;
using testing::wait;

namespace {

// Every callable in this file is registered under this region together with a name from
// kFunctions, so the payloads test sees a call only if the repository asks for the same region and
// name.
const QString kRegion = QStringLiteral("europe-central2");
// These are the eight callable names. recordCalls installs a recording handler under each one
// before every test, and failures replaces or removes all of them, so whichever name an operation
// reaches, it gets the same behaviour.
const QStringList kFunctions = { "onIncrementPoemLikes", "saveUserFavourite", "unSaveUserFavourite",
    "onDecrementPoemLikes", "updateUserLocale", "deletePost", "deleteComment", "deleteSubComment" };

} // namespace

// Holds a handler for good: a function that never answers.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // The test never emits this signal, so a handler awaiting it stays suspended; the repository's
    // own time-out is then the only way such a call can end.
    void opened();
};

// identity_ is the process-wide identity provider for the whole run. Handlers registered by this
// class capture this pointer and write into gate_, calledName_ and calledData_.
class CloudFunctionsRepositoryTest : public QObject {
    Q_OBJECT

    FixedIdentity identity_;
    Gate gate_;
    // This holds the name of the last callable that answered; init clears it so a payload check
    // cannot pass on a call left over from an earlier row.
    QString calledName_;
    QVariant calledData_;

    QCoro::Task<bool> run(CloudFunctionsRepository &repo, const QString &operation)
    {
        if (operation == "saveUserFavouriteData")
            return repo.saveUserFavouriteData("amina@example.com", 5, "pm1");
        if (operation == "unSaveUserFavouriteData")
            return repo.unSaveUserFavouriteData("amina@example.com", 3, "17");
        if (operation == "incrementLikesOfPoem")
            return repo.incrementLikesOfPoem("pm1");
        if (operation == "decrementLikesOfPoem")
            return repo.decrementLikesOfPoem("pm2");
        if (operation == "deletePostCall")
            return repo.deletePostCall("p1");
        if (operation == "deleteCommentCall")
            return repo.deleteCommentCall("p1", "c1");
        if (operation == "deleteSubCommentCall")
            return repo.deleteSubCommentCall("p1", "c1", "r1");
        // The "updateUserLocale" row reaches this call, and so does any string not matched above.
        return repo.updateUserLocale("amina@example.com", "fr");
    }

    // Every function answers by recording its call.
    void recordCalls()
    {
        for (const QString &name : kFunctions) {
            // Registering again before each test puts a recording handler back under every name,
            // after failures has replaced or unregistered them.
            firebase::registerCallable(
                kRegion, name, [this, name](CallableContext, QVariant data) -> QCoro::Task<QVariant> {
                    calledName_ = name;
                    calledData_ = data;
                    // An empty answer counts as success: payloads expects the repository to return
                    // true for it.
                    co_return QVariant();
                });
        }
    }

private Q_SLOTS:
    // The provider points at a member of this object, so cleanupTestCase sets it back to null
    // before the object goes away.
    void initTestCase() { firebase::setIdentityProvider(&identity_); }
    void cleanupTestCase()
    {
        firebase::setIdentityProvider(nullptr);
        testing::releaseStore();
    }
    void init()
    {
        // Clearing the recorded call ensures each data row judges only the call made by that row.
        calledName_.clear();
        calledData_ = QVariant();
        recordCalls();
    }

    // Each row gives an operation for run, the callable it must reach and the exact map it must
    // send. In the "unsave" row, for example, the id goes out as the string "17" while the
    // favourite type stays the number 3.
    void payloads_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariantMap>("payload");
        QTest::newRow("save") << "saveUserFavouriteData"
                              << "saveUserFavourite"
                              << QVariantMap { { "userEmail", "amina@example.com" }, { "typeOfFavourite", 5 },
                                     { "id", "pm1" } };
        QTest::newRow("unsave") << "unSaveUserFavouriteData"
                                << "unSaveUserFavourite"
                                << QVariantMap { { "userEmail", "amina@example.com" },
                                       { "typeOfFavourite", 3 }, { "id", "17" } };
        QTest::newRow("like") << "incrementLikesOfPoem"
                              << "onIncrementPoemLikes" << QVariantMap { { "poemId", "pm1" } };
        QTest::newRow("unlike") << "decrementLikesOfPoem"
                                << "onDecrementPoemLikes" << QVariantMap { { "poemId", "pm2" } };
        QTest::newRow("post") << "deletePostCall"
                              << "deletePost" << QVariantMap { { "postId", "p1" } };
        QTest::newRow("comment") << "deleteCommentCall"
                                 << "deleteComment"
                                 << QVariantMap { { "postId", "p1" }, { "commentId", "c1" } };
        QTest::newRow("reply") << "deleteSubCommentCall"
                               << "deleteSubComment"
                               << QVariantMap { { "postId", "p1" }, { "commentId", "c1" },
                                      { "subCommentId", "r1" } };
        QTest::newRow("locale") << "updateUserLocale"
                                << "updateUserLocale"
                                << QVariantMap { { "userEmail", "amina@example.com" }, { "locale", "fr" } };
    }

    void payloads()
    {
        QFETCH(QString, operation);
        QFETCH(QString, function);
        QFETCH(QVariantMap, payload);
        // SnackBars collects the snack bars shown while it is in scope; a successful call must
        // leave it empty.
        SnackBars snacks;
        QVERIFY(wait(run(CloudFunctionsRepository::instance(), operation)));
        QCOMPARE(calledName_, function);
        QCOMPARE(calledData_.toMap(), payload);
        // Comparing the maps alone can treat numbers of different types as equal, so the type of
        // typeOfFavourite is checked separately to be int.
        if (payload.contains("typeOfFavourite"))
            QCOMPARE(calledData_.toMap().value("typeOfFavourite").metaType().id(), QMetaType::Int);
        QVERIFY(snacks.shown.isEmpty());
    }

    // "server" throws permission-denied from the handler, "silent" never answers so the
    // repository's time-out yields deadline-exceeded, and "missing" unregisters the function so
    // the runtime reports not-found.
    void failures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shownCode");
        QTest::newRow("server error") << "server"
                                      << "permission-denied";
        QTest::newRow("no answer in time") << "silent"
                                           << "deadline-exceeded";
        QTest::newRow("function missing") << "missing"
                                          << "not-found";
    }

    void failures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shownCode);
        // The time-out is the repository's own, shortened here.
        CloudFunctionsRepository repo(std::chrono::milliseconds(50));
        for (const QString &name : kFunctions) {
            if (failure == "missing")
                firebase::unregisterCallable(kRegion, name);
            else
                firebase::registerCallable(
                    kRegion, name, [this, failure](CallableContext, QVariant) -> QCoro::Task<QVariant> {
                        // The throw happens inside the coroutine body, so the error reaches the
                        // repository when it awaits the task, not when the handler is registered.
                        if (failure == "server")
                            throw firebase::FirebaseException("permission-denied", "refused");
                        // Awaiting a signal that is never emitted keeps this call open until the
                        // 50 ms time-out of the local repository ends it.
                        auto opened = qCoro(&gate_, &Gate::opened);
                        co_await opened;
                        co_return QVariant();
                    });
        }
        // One favourite call, one deletion with three ids and the locale call, each checked
        // against every failure kind.
        for (const char *operation :
            { "saveUserFavouriteData", "deleteSubCommentCall", "updateUserLocale" }) {
            SnackBars snacks;
            // Each failure must give false, exactly one snack bar of kind "error", and text that
            // contains the expected code; QVERIFY2 prints the actual text when the code is absent.
            QVERIFY(!wait(run(repo, QString::fromLatin1(operation))));
            QCOMPARE(snacks.shown.size(), 1);
            QCOMPARE(snacks.shown.first().first, QStringLiteral("error"));
            QVERIFY2(
                snacks.shown.first().second.contains(shownCode), qPrintable(snacks.shown.first().second));
        }
    }

    void oneInstanceWithAFiveSecondTimeOut()
    {
        QCOMPARE(&CloudFunctionsRepository::instance(), &CloudFunctionsRepository::instance());
        // failures shortens this time-out to 50 ms by passing its own value to a local repository.
        QCOMPARE(CloudFunctionsRepository::kTimeout, std::chrono::milliseconds(5000));
    }

    // The community's real functions replace the recording handlers and write to the embedded
    // store. The runtime's caller and the app session are both set to Amina, so a favourite for
    // her own address is stored, while one for another address is refused with one
    // permission-denied snack bar and leaves no trace in her favourites.
    void communityFunctionsActForTheCaller()
    {
        const firebase::FirebaseFirestore store = testing::embeddedStore();
        backend::community::registerCallables(store.admin());
        firebase::CallerIdentity amina;
        amina.uid = "uid-amina";
        amina.email = "amina@example.com";
        amina.emailVerified = true;
        // The runtime hands this identity to the callables as the caller of each call.
        identity_.caller = amina;
        app::session().signedInUser
            = app::SessionUser { "uid-amina", "amina@example.com", "Amina", QString() };

        SnackBars snacks;
        auto &repo = CloudFunctionsRepository::instance();
        QVERIFY(wait(repo.saveUserFavouriteData("amina@example.com", 2, "7")));
        // The address differs from the caller's email, so the community function refuses the save.
        QVERIFY(!wait(repo.saveUserFavouriteData("eve@example.com", 2, "8")));
        QCOMPARE(snacks.shown.size(), 1);
        QVERIFY(snacks.shown.first().second.contains("permission-denied"));
        // Reading favourites through the other repository shows what the callable actually wrote:
        // type 2 with id "7", and not "8".
        const app::UserFavourites favourites = wait(app::FirestoreRepository::instance().getUserFavourites());
        QVERIFY(favourites.isInFavourites(2, "7"));
        QVERIFY(!favourites.isInFavourites(2, "8"));
        // Restores an anonymous caller and removes the community functions, so this identity does
        // not carry past the test.
        backend::community::unregisterCallables();
        identity_.caller.reset();
    }
};

// The test runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(CloudFunctionsRepositoryTest)
#include "cloud_functions_repository_test.moc"
