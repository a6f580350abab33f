// The alphabetical index bar at the right edge of a list: the letters, the letter events of a
// press or drag over them (BaseIndexBar), the notifier that carries them, and the bar's drawing
// state with its hint bubble (IndexBar).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace norvind::app {

// The Russian capitals without Ъ, Ы and Ь, then the palochka (U+04C0).
const QStringList &indexBarLetters();

namespace IndexBarAction {
inline constexpr int press = 0;
inline constexpr int moved = 2; // to another letter
inline constexpr int dragEnded = 3;
inline constexpr int pressGivenUp = 4; // the press did not turn into a drag
} // namespace IndexBarAction

// One letter event; a fresh notifier holds one whose fields are all unset.
struct IndexBarDragDetails {
    std::optional<int> action;
    std::optional<int> index;
    std::optional<QString> tag;
    std::optional<double> globalPositionY; // the letter cell's top edge on the screen
    bool operator==(const IndexBarDragDetails &) const = default;
};

class IndexBarDragNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by AzListView")
public:
    using QObject::QObject;
    const IndexBarDragDetails &dragDetails() const { return details_; }
    // Every new event replaces the value and tells the listeners, in the order they connected.
    void setDragDetails(const IndexBarDragDetails &details)
    {
        details_ = details;
        Q_EMIT dragDetailsChanged();
    }

Q_SIGNALS:
    void dragDetailsChanged();

private:
    IndexBarDragDetails details_;
};

// Reads presses and vertical drags over the letter cells, stacked from the bar's top, and sends
// one letter event per new letter reached.
class BaseIndexBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        norvind::app::IndexBarDragNotifier *notifier READ notifier WRITE setNotifier NOTIFY notifierChanged)
    Q_PROPERTY(double letterHeight READ letterHeight WRITE setLetterHeight NOTIFY letterHeightChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    static constexpr double kLetterHeight = 16;

    explicit BaseIndexBar(QObject *parent = nullptr);

    // The letter index of a position measured from the bar's top: truncated toward zero, at most
    // the last letter; negative (ignored) at least one letter height above the bar.
    static int indexOf(double y, double letterHeight, int letterCount);

    IndexBarDragNotifier *notifier() const { return notifier_; }
    void setNotifier(IndexBarDragNotifier *notifier);
    double letterHeight() const { return letterHeight_; }
    void setLetterHeight(double h);
    int currentIndex() const { return currentIndex_; }

    // y from the bar's top; barTop is the bar's position on the screen.
    Q_INVOKABLE void press(double y, double barTop);
    Q_INVOKABLE void move(double y);
    Q_INVOKABLE void end();
    Q_INVOKABLE void giveUp();

Q_SIGNALS:
    void notifierChanged();
    void letterHeightChanged();
    void currentIndexChanged();

private:
    void send(int action);
    void setCurrentIndex(int i);

    QStringList letters_;
    QPointer<IndexBarDragNotifier> notifier_;
    double letterHeight_ = kLetterHeight;
    int currentIndex_ = -1;
    int barTop_ = 0;
};

// The bar's drawing state: the highlighted letter and the one hint bubble beside the bar.
class IndexBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by AzListView")
    Q_PROPERTY(
        norvind::app::IndexBarDragNotifier *notifier READ notifier WRITE setNotifier NOTIFY notifierChanged)
    Q_PROPERTY(QString selectedLetter READ selectedLetter NOTIFY changed)
    // The cell drawn highlighted, -1 for none; a given-up press leaves the drawing as it was.
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY changed)
    Q_PROPERTY(bool bubbleShown READ bubbleShown NOTIFY changed)
    Q_PROPERTY(double bubbleTop READ bubbleTop NOTIFY changed)
public:
    static constexpr double kBubbleWidth = 60;
    static constexpr double kBubbleHeight = 50;
    static constexpr double kBarWidth = 30;
    static constexpr double kHintOffsetX = -20;

    explicit IndexBar(QObject *parent = nullptr);

    IndexBarDragNotifier *notifier() const { return notifier_; }
    void setNotifier(IndexBarDragNotifier *notifier);
    int selectedIndex() const { return selectedIndex_; }
    QString selectedLetter() const { return selectedLetter_; }
    int lastAction() const { return lastAction_; }
    int highlightedIndex() const { return highlightedIndex_; }
    bool bubbleShown() const { return bubbleShown_; }
    double bubbleTop() const { return bubbleTop_; }
    // The bubble's left edge beside a bar at the right edge of a screen so wide.
    Q_INVOKABLE static double bubbleLeft(double screenWidth)
    {
        return screenWidth - kBarWidth - kBubbleWidth + kHintOffsetX;
    }

    // The list shows this letter: highlighted once no press or drag is under way.
    void updateTagIndex(const QString &letter);

Q_SIGNALS:
    void notifierChanged();
    void changed();

private:
    void onDragDetails();
    void redraw();

    QPointer<IndexBarDragNotifier> notifier_;
    QMetaObject::Connection connection_;
    int selectedIndex_ = 0;
    QString selectedLetter_;
    int lastAction_ = IndexBarAction::dragEnded;
    int highlightedIndex_ = -1;
    bool bubbleShown_ = false;
    double bubbleTop_ = 0;
};

// Passes the letter a list shows to the bar attached to it, if any.
class IndexBarController {
public:
    void attach(IndexBar *bar) { bar_ = bar; }
    void detach() { bar_ = nullptr; }
    void updateTagIndex(const QString &letter)
    {
        if (bar_)
            bar_->updateTagIndex(letter);
    }

private:
    QPointer<IndexBar> bar_;
};

} // namespace norvind::app
