#include "dictionnaries/korsel_telvar/screen/search_debouncer.h"

#include "utils/utils.h"

#include <algorithm>

namespace norvind::app {

SearchDebouncer::SearchDebouncer(QObject *parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setInterval(kDefaultIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Q_EMIT search(normaliseQuery(pendingText_)); });
}

void SearchDebouncer::setInterval(int ms)
{
    if (ms == timer_.interval())
        return;
    timer_.setInterval(ms);
    Q_EMIT intervalChanged();
}

QString SearchDebouncer::normaliseQuery(const QString &text)
{
    const bool cyrillic
        = std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    QString out = cyrillic ? Utils::placePalotchkInString(text) : text;
    out.remove(QLatin1Char(' '));
    return out;
}

void SearchDebouncer::onSearchChanged(const QString &text)
{
    timer_.stop();
    if (text.isEmpty()) {
        Q_EMIT cancelSearch();
        return;
    }
    if (text.size() >= 2) {
        pendingText_ = text;
        timer_.start();
    }
}

} // namespace norvind::app
