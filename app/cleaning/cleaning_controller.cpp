#include "cleaning/cleaning_controller.h"

#include "cleaning/sentence.h"
#include "repositories/firestore_repository.h"
#include "utils/utils.h"

#include <toolkit/localization.h>

#include <QPointer>

#include <exception>

namespace norvind::app {

namespace {
constexpr int kPageSize = 12;

QVariantMap pairEntry(const firebase::DocumentSnapshot &doc)
{
    const Sentence sentence = Sentence::fromMap(doc.data(), doc.reference());
    return { { QStringLiteral("russian"), sentence.russian },
        { QStringLiteral("chechen"), sentence.chechen } };
}
} // namespace

CleaningController::CleaningController(QObject *parent)
    : QObject(parent)
    , list_(kPageSize, pairEntry)
{
    // Back to idle two seconds after the outcome: the next press may send again.
    connect(&button_, &SendButtonController::returnedToIdle, this, [this] { setBusy(false); });
}

void CleaningController::setRussianText(const QString &text)
{
    const QString limited = text.left(maxLength());
    if (limited == russianText_)
        return;
    russianText_ = limited;
    Q_EMIT textsChanged();
}

void CleaningController::setChechenText(const QString &text)
{
    const QString limited = text.left(maxLength());
    if (limited == chechenText_)
        return;
    chechenText_ = limited;
    Q_EMIT textsChanged();
}

void CleaningController::start()
{
    try {
        list_.setQuery(firebase::FirebaseFirestore::instance()
                           .collection(QStringLiteral("cleanings"))
                           .whereEqualTo(QStringLiteral("isReviewed"), true)
                           .orderBy(QStringLiteral("date"), true));
    } catch (const std::exception &e) {
        list_.fail(QString::fromUtf8(e.what()));
    }
}

void CleaningController::swap()
{
    russianFirst_ = !russianFirst_;
    Q_EMIT russianFirstChanged();
}

QCoro::Task<> CleaningController::submitting()
{
    if (russianText_.isEmpty() || chechenText_.isEmpty() || busy_)
        co_return;
    QPointer<CleaningController> self(this);
    setBusy(true);
    button_.start();
    auto writing = FirestoreRepository::instance().setNewClean(russianText_, chechenText_);
    const bool written = co_await writing;
    if (!self)
        co_return;
    if (!written) {
        // Refused: the form stays open with its texts for another try.
        button_.error();
        co_return;
    }
    button_.success();
    Q_EMIT submitted();
    Utils::showSuccess(toolkit::tr(QStringLiteral("thanksWillBeNotifiedIfAccepted")));
}

void CleaningController::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

} // namespace norvind::app
