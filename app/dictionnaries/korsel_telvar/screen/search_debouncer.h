// The search field's timer: every change stops the pending search; an empty field cancels the
// search at once, a text of two or more UTF-16 units is searched after a quiet interval, a single
// unit sends nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class SearchDebouncer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
public:
    static constexpr int kDefaultIntervalMs = 350;

    explicit SearchDebouncer(QObject *parent = nullptr);

    int interval() const { return timer_.interval(); }
    void setInterval(int ms);
    bool isPending() const { return timer_.isActive(); }

    // The query sent for a field text: spaces removed, and, when the text holds a Cyrillic letter,
    // "l", "I", "|" and "1" turned into the palochka U+04C0 (a Latin text stays Latin, so that it
    // reaches the translation).
    static QString normaliseQuery(const QString &text);

    // Run on every change of the field, caret moves included.
    Q_INVOKABLE void onSearchChanged(const QString &text);
    // Stops the pending search, if any.
    Q_INVOKABLE void stop() { timer_.stop(); }

Q_SIGNALS:
    void cancelSearch();
    void search(const QString &query);
    void intervalChanged();

private:
    QTimer timer_;
    QString pendingText_;
};

} // namespace norvind::app
