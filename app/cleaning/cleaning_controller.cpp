#include "cleaning/cleaning_controller.h"

#include "cleaning/sentence.h"
#include "cleaning/sentence_row.h"
#include "repositories/firestore_repository.h"
#include "utils/utils.h"

#include <toolkit/localization.h>

#include <QPointer>

#include <exception>

namespace norvind::app {

namespace {
constexpr int kPageSize = 12;

SentenceRow pairEntry(const firebase::DocumentSnapshot &doc)
{
    const Sentence sentence = Sentence::fromMap(doc.data(), doc.reference());
    return { sentence.russian, sentence.chechen, sentence.authorEmail.value_or(QString()) };
}
} // namespace

CleaningController::CleaningController(QObject *parent)
    : QObject(parent)
    , list_(kPageSize, pairEntry)
{
    // Back to idle two seconds after the outcome: the next press may send again.
    connect(&button_, &SendButtonController::returnedToIdle, this, [this] { setBusy(false); });
}

namespace {

// The text's first maxLength() characters; a surrogate pair is kept whole or left out whole.
QString limitedText(const QString &text)
{
    qsizetype end = 0;
    for (int kept = 0; kept < CleaningController::maxLength() && end < text.size(); ++kept)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()
            ? 2
            : 1;
    return text.left(end);
}

} // namespace

int CleaningController::characterCount(const QString &text)
{
    return int(QStringView(text).toUcs4().size());
}

void CleaningController::setRussianText(const QString &text)
{
    const QString limited = limitedText(text);
    // A cut text is announced even when unchanged: the field then drops what was cut.
    if (limited == russianText_ && limited == text)
        return;
    russianText_ = limited;
    Q_EMIT textsChanged();
}

void CleaningController::setChechenText(const QString &text)
{
    const QString limited = limitedText(text);
    // A cut text is announced even when unchanged: the field then drops what was cut.
    if (limited == chechenText_ && limited == text)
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
