// The in-process callable functions runtime: the caller's verified identity reaches the function,
// payload types survive, and errors come back with their codes (unknown function, thrown code,
// hidden internal failure, time-out).
#include "firebase/functions.h"
#include "support/fixed_identity.h"
#include "support/wait_task.h"

#include <QTest>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace norvind::firebase;
using norvind::testing::FixedIdentity;
using namespace std::chrono_literals;
using norvind::testing::errorCode;
using norvind::testing::wait;

namespace {

// Every function is registered under this region; the "other region" row asks for echo under a
// different region and expects not-found, so a lookup uses the region as well as the name.
const QString kRegion = QStringLiteral("europe-central2");

// Builds its answer from the caller context rather than from the payload. With no verified caller,
// email is an empty string and admin is false. The payload comes back unchanged under "data" so
// its value types can be checked.
QCoro::Task<QVariant> echo(CallableContext context, QVariant data)
{
    QVariantMap answer;
    answer.insert(QString::fromLatin1("email"), context.auth ? context.auth->email : QString());
    answer.insert(QString::fromLatin1("admin"), context.auth && context.auth->isAdmin());
    answer.insert(QString::fromLatin1("data"), data);
    co_return answer;
}

// The co_return after the throw makes this a coroutine, so the exception ends up in the returned
// task instead of escaping the call that starts it. The test expects its code and message to reach
// the caller unchanged.
QCoro::Task<QVariant> refuse(CallableContext, QVariant)
{
    throw FirebaseException(QString::fromLatin1("permission-denied"), QString::fromLatin1("not yours"));
    co_return {};
}

// A plain exception with no code: the caller is expected to see only internal and INTERNAL, never
// the text thrown here.
QCoro::Task<QVariant> crash(CallableContext, QVariant)
{
    throw std::runtime_error("secret detail");
    co_return {};
}

// How many runs of the slow function have ended.
int slowEnded = 0;

// Sleeps longer than the 50 ms deadline used in errorsCarryCodes, so the caller times out first;
// slowEnded lets the test see the run still finish afterwards.
QCoro::Task<QVariant> slow(CallableContext, QVariant)
{
    co_await QCoro::sleepFor(300ms);
    ++slowEnded;
    co_return QVariant(1);
}

} // namespace

class FunctionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerCallable(kRegion, QStringLiteral("echo"), echo);
        registerCallable(kRegion, QStringLiteral("refuse"), refuse);
        registerCallable(kRegion, QStringLiteral("crash"), crash);
        registerCallable(kRegion, QStringLiteral("slow"), slow);
    }

    void callerAndPayloadReachTheFunction()
    {
        FixedIdentity identity;
        identity.caller = CallerIdentity { QStringLiteral("u1"), QStringLiteral("a@b.c"), true,
            QStringLiteral("A"), { { QStringLiteral("role"), QStringLiteral("admin") } } };
        // The runtime takes the caller from this provider, not from the payload, whose userEmail
        // is forged.
        setIdentityProvider(&identity);
        const HttpsCallable callable
            = FirebaseFunctions::instanceFor(kRegion).httpsCallable(QStringLiteral("echo"), { 5000ms });
        const QVariantMap payload { { QStringLiteral("typeOfFavourite"), 5 },
            { QStringLiteral("id"), QStringLiteral("7") },
            { QStringLiteral("userEmail"), QStringLiteral("forged@x.y") } };
        const QVariantMap answer = wait(callable.call(payload)).data.toMap();
        QCOMPARE(answer.value(QStringLiteral("email")).toString(), QStringLiteral("a@b.c"));
        QCOMPARE(answer.value(QStringLiteral("admin")).toBool(), true);
        const QVariantMap data = answer.value(QStringLiteral("data")).toMap();
        QCOMPARE(data.value(QStringLiteral("typeOfFavourite")).typeId(), QMetaType::Int);
        // With no caller set, the same call is anonymous and echo answers an empty email.
        identity.caller.reset();
        const QVariantMap anonymous = wait(callable.call(payload)).data.toMap();
        QCOMPARE(anonymous.value(QStringLiteral("email")).toString(), QString());
        // The provider was given the address of a local, so it is cleared before identity goes out
        // of scope.
        setIdentityProvider(nullptr);
    }

    void errorsCarryCodes_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown function") << kRegion << QStringLiteral("nothing")
                                          << QStringLiteral("not-found") << QStringLiteral("NOT_FOUND");
        QTest::newRow("other region") << QStringLiteral("europe-west1") << QStringLiteral("echo")
                                      << QStringLiteral("not-found") << QStringLiteral("NOT_FOUND");
        QTest::newRow("thrown code") << kRegion << QStringLiteral("refuse")
                                     << QStringLiteral("permission-denied") << QStringLiteral("not yours");
        QTest::newRow("internal failure")
            << kRegion << QStringLiteral("crash") << QStringLiteral("internal") << QStringLiteral("INTERNAL");
        QTest::newRow("time-out") << kRegion << QStringLiteral("slow") << QStringLiteral("deadline-exceeded")
                                  << QStringLiteral("DEADLINE_EXCEEDED");
    }
    void errorsCarryCodes()
    {
        QFETCH(QString, region);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // One 50 ms timeout for every row; only slow, at 300 ms, runs past it.
        const HttpsCallable callable = FirebaseFunctions::instanceFor(region).httpsCallable(name, { 50ms });
        // slowEnded is shared across rows and test runs, so the count is taken before the call and
        // compared against it.
        const int slowBefore = slowEnded;
        try {
            wait(callable.call());
            QFAIL("the call succeeded");
        } catch (const FirebaseException &error) {
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
        }
        // QTRY_COMPARE keeps the event loop running while it polls, which lets the abandoned run
        // end about 300 ms after it started.
        if (name == QLatin1String("slow"))
            QTRY_COMPARE(slowEnded, slowBefore + 1); // the function runs on after the caller gave up
    }
};

QTEST_GUILESS_MAIN(FunctionsTest)
#include "functions_test.moc"
