/*
 * Implements the index letters, the gesture logic that turns presses and drags into letter events
 * on a notifier, and the drawing state that listens to that notifier. BaseIndexBar maps a vertical
 * offset to a letter cell and keeps the current index. It sends an event on a press, on each new
 * letter of a drag, on the end of a drag and on a given-up press. IndexBar reacts to each event by
 * storing the letter and action, placing the bubble and recomputing the highlight. Through
 * updateTagIndex, the letter the list shows sets the selected index only while no press or drag is
 * under way.
 */
#include "alphabet_list_view/index_bar.h"

#include <cmath>

namespace norvind::app {

const QStringList &indexBarLetters()
{
    // Built once on first use and shared by every bar; splitting on spaces gives one entry per
    // letter.
    static const QStringList letters = QString::fromUtf8("А Б В Г Д Е Ё Ж З И Й К Л М Н О П Р С Т У Ф Х Ц Ч "
                                                         "Ш Щ Э Ю Я \u04C0")
                                           .split(QLatin1Char(' '));
    return letters;
}

BaseIndexBar::BaseIndexBar(QObject *parent)
    : QObject(parent)
    , letters_(indexBarLetters())
{ }

int BaseIndexBar::indexOf(double y, double letterHeight, int letterCount)
{
    if (letterHeight <= 0 || letterCount <= 0 || !std::isfinite(y))
        return -1;
    // For example, y 40 with height 16 gives 2.5, truncated to 2. A y of -10 truncates to -0,
    // which is not below zero and gives 0. A y of 1000 with 31 letters is clamped to 30.
    const double cells = std::trunc(y / letterHeight);
    if (cells < 0)
        return -1;
    return int(std::min(cells, double(letterCount - 1)));
}

void BaseIndexBar::setNotifier(IndexBarDragNotifier *notifier)
{
    if (notifier_ == notifier)
        return;
    notifier_ = notifier;
    Q_EMIT notifierChanged();
}

void BaseIndexBar::setLetterHeight(double h)
{
    if (h == letterHeight_)
        return;
    letterHeight_ = h;
    Q_EMIT letterHeightChanged();
}

void BaseIndexBar::setCurrentIndex(int i)
{
    if (i == currentIndex_)
        return;
    currentIndex_ = i;
    Q_EMIT currentIndexChanged();
}

void BaseIndexBar::press(double y, double barTop)
{
    // The bar's screen position is kept as a whole number for the event's position.
    barTop_ = int(barTop);
    const int i = indexOf(y, letterHeight_, int(letters_.size()));
    // A press outside the letters sends nothing and keeps the previous index.
    if (i < 0)
        return;
    setCurrentIndex(i);
    send(IndexBarAction::press);
}

void BaseIndexBar::move(double y)
{
    const int i = indexOf(y, letterHeight_, int(letters_.size()));
    // Staying on the same letter sends nothing, so a drag produces one event per letter crossed.
    if (i < 0 || i == currentIndex_)
        return;
    setCurrentIndex(i);
    send(IndexBarAction::moved);
}

void BaseIndexBar::end()
{
    // Sent with the last letter reached; send drops it if no letter was ever reached.
    send(IndexBarAction::dragEnded);
}

void BaseIndexBar::giveUp()
{
    send(IndexBarAction::pressGivenUp);
}

void BaseIndexBar::send(int action)
{
    // No letter was reached yet (a gesture that began above the bar): nothing to tell.
    if (!notifier_ || currentIndex_ < 0 || currentIndex_ >= letters_.size())
        return;
    // For example, index 2 with height 16 on a bar at 100 gives a cell top of 132.
    notifier_->setDragDetails(
        { action, currentIndex_, letters_.at(currentIndex_), currentIndex_ * letterHeight_ + barTop_ });
}

IndexBar::IndexBar(QObject *parent)
    : QObject(parent)
{ }

void IndexBar::setNotifier(IndexBarDragNotifier *notifier)
{
    if (notifier_ == notifier)
        return;
    // The old connection is dropped first, so an event is never handled twice after a change of
    // notifier.
    disconnect(connection_);
    notifier_ = notifier;
    if (notifier_)
        connection_
            = connect(notifier_, &IndexBarDragNotifier::dragDetailsChanged, this, &IndexBar::onDragDetails);
    Q_EMIT notifierChanged();
}

void IndexBar::onDragDetails()
{
    const IndexBarDragDetails &d = notifier_->dragDetails();
    // The all-unset details of a fresh notifier are skipped.
    if (!d.action || !d.index || !d.tag || !d.globalPositionY)
        return;
    selectedIndex_ = *d.index;
    selectedLetter_ = *d.tag;
    lastAction_ = *d.action;
    // Centred on the 16-high cell.
    bubbleTop_ = *d.globalPositionY + 8 - kBubbleHeight / 2;
    bubbleShown_ = lastAction_ == IndexBarAction::press || lastAction_ == IndexBarAction::moved;
    // A given-up press updates the stored fields and the bubble flag but leaves the highlight as
    // it was.
    if (lastAction_ != IndexBarAction::pressGivenUp)
        redraw();
    Q_EMIT changed();
}

void IndexBar::updateTagIndex(const QString &letter)
{
    // While a finger is on the bar, letters coming from the list's scrolling are ignored.
    if (lastAction_ == IndexBarAction::press || lastAction_ == IndexBarAction::moved)
        return;
    selectedIndex_ = int(indexBarLetters().indexOf(letter));
    redraw();
    Q_EMIT changed();
}

void IndexBar::redraw()
{
    const bool active = lastAction_ == IndexBarAction::press || lastAction_ == IndexBarAction::moved;
    // Outside a press or drag nothing is highlighted, so the -1 also covers a selectedIndex of -1
    // for a letter that is not in the list.
    highlightedIndex_ = active ? selectedIndex_ : -1;
}

} // namespace norvind::app
