/*
 * Loads a user's stats and sends reports through the Firestore repository, as QCoro coroutines
 * started from QML. load raises a generation counter, so a result that arrives after a newer load,
 * or after the object is gone, is dropped. report awaits the write and shows an error or a success
 * snack bar. An error is described by the Firebase message, else its code, else the exception
 * text.
 */
#include "ui/user_profile_loader.h"

#include "repositories/firestore_repository.h"
#include "utils/utils.h"

#include <firebase/firebase_exception.h>
#include <toolkit/localization.h>

#include <QPointer>

#include <exception>

namespace norvind::app {

namespace {
const QString kNotFound = QStringLiteral("User not found");

QString describe(const std::exception &e)
{
    // A Firebase exception with an empty message is described by its code instead.
    if (const auto *f = dynamic_cast<const firebase::FirebaseException *>(&e))
        return f->message().isEmpty() ? f->code() : f->message();
    return QString::fromUtf8(e.what());
}
} // namespace

bool UserProfileLoader::isUserAddress(const QString &email)
{
    // Refuses values that cannot be a single document id: empty text, text containing a slash, and
    // the dot segments.
    return !email.isEmpty() && !email.contains(QLatin1Char('/')) && email != QLatin1String(".")
        && email != QLatin1String("..");
}

void UserProfileLoader::setEmail(const QString &email)
{
    if (email == email_)
        return;
    email_ = email;
    Q_EMIT emailChanged();
}

void UserProfileLoader::load()
{
    // The task is started but not awaited; loading runs now up to its first co_await.
    loading();
}

QCoro::Task<> UserProfileLoader::loading()
{
    // The guard and the generation are taken before any await, because this object may be
    // destroyed, or a new load begun, while the read is pending.
    QPointer<UserProfileLoader> self(this);
    const quint64 generation = ++generation_;
    // The address is copied, so changing the email during the read does not change which user is
    // read.
    const QString address = email_;
    status_ = Status::Loading;
    errorText_.clear();
    Q_EMIT statusChanged();
    // statusChanged has already fired for Loading, so an invalid address still goes through
    // Loading before Failed.
    if (!isUserAddress(address)) {
        finish(Status::Failed, QStringLiteral("Error: ") + kNotFound);
        co_return;
    }
    std::optional<UserStats> stats;
    QString failure;
    try {
        auto reading = FirestoreRepository::instance().getUserStats(address);
        stats = co_await reading;
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    // Only the latest load may write its result. For example, loads 1 and 2 started in turn leave
    // generation_ at 2, so load 1's result returns here unused.
    if (!self || generation != generation_)
        co_return;
    // An empty optional with no exception means no such user and gives "Error: User not found".
    if (!failure.isEmpty() || !stats) {
        finish(Status::Failed, QStringLiteral("Error: ") + (failure.isEmpty() ? kNotFound : failure));
        co_return;
    }
    nbPoems_ = stats->nbPoems;
    nbComments_ = stats->nbComments;
    nbQuestions_ = stats->nbQuestions;
    finish(Status::Loaded, {});
}

void UserProfileLoader::report()
{
    reporting();
}

QCoro::Task<bool> UserProfileLoader::reporting()
{
    const QString address = email_;
    if (!isUserAddress(address)) {
        Utils::showError(QStringLiteral("Error: ") + kNotFound);
        co_return false;
    }
    bool written = false;
    try {
        auto writing = FirestoreRepository::instance().reportUser(address);
        written = co_await writing;
    } catch (const std::exception &e) {
        // The repository shows the store's refusals itself; anything else is shown here.
        Utils::showError(describe(e));
        co_return false;
    }
    // A false result without an exception shows nothing here and returns false.
    if (written)
        Utils::showSuccess(toolkit::tr(QStringLiteral("reportSent")));
    co_return written;
}

void UserProfileLoader::finish(Status status, const QString &errorText)
{
    status_ = status;
    errorText_ = errorText;
    Q_EMIT statusChanged();
}

} // namespace norvind::app
