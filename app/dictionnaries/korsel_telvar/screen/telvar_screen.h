// The dictionary page's logic: at opening it asks both word holders for their next page, reloads
// the custom words and searches the route text; it sends the search field's debounced texts to the
// search, loads a tab's next page when its list reaches the far end, and runs the back actions.
#pragma once

#include "dictionnaries/korsel_telvar/screen/search_debouncer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace norvind::app {

class SearchWordBlocBridge;
class WordListBridge;
class CustomWordBloc;

class TelvarPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The text of "/dictionary/:processedTextSearch"; none (null) for "/dictionary".
    Q_PROPERTY(QVariant processedTextSearch READ processedTextSearchValue WRITE setProcessedTextSearch NOTIFY
            processedTextSearchChanged)
    Q_PROPERTY(bool hasRouteText READ hasRouteText NOTIFY processedTextSearchChanged)
public:
    enum Tab { Korven = 0, Selmir = 1 };
    Q_ENUM(Tab)

    // The holders come from the app-wide providers.
    explicit TelvarPageController(QObject *parent = nullptr);

    QString processedTextSearch() const { return processedTextSearch_.value_or(QString()); }
    QVariant processedTextSearchValue() const
    {
        return processedTextSearch_ ? QVariant(*processedTextSearch_) : QVariant();
    }
    // A null or undefined value: no route text.
    void setProcessedTextSearch(const QVariant &text);
    bool hasRouteText() const { return processedTextSearch_.has_value(); }
    SearchDebouncer *debouncer() { return &debouncer_; }

    // The opening: WordFetch to Korven then Selmir, LoadCustomWords, then the route text's search.
    // Answers the text to put in the field (empty when there is none).
    Q_INVOKABLE QString open();
    // The search of the route text, once the field holds it: sent at once, without a second search
    // from the field's timer.
    Q_INVOKABLE void searchRouteText();
    // The field listener (text and caret changes).
    Q_INVOKABLE void searchChanged(const QString &text) { debouncer_.onSearchChanged(text); }
    // A tab's list is at its far end (not at its top).
    Q_INVOKABLE void scrolledToEnd(int tab);
    // The top bar's back arrow.
    Q_INVOKABLE void backAction();
    // A back request; the page stays. Answers whether the request only removes the field's focus.
    Q_INVOKABLE bool backRequest(bool fieldHasFocus);
    Q_INVOKABLE void dispose() { debouncer_.stop(); }

Q_SIGNALS:
    void processedTextSearchChanged();

private:
    SearchWordBlocBridge *search() const;
    WordListBridge *list(int tab) const;
    std::optional<QString> processedTextSearch_;
    SearchDebouncer debouncer_;
};

} // namespace norvind::app
