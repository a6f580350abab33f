#include "dictionnaries/korsel_telvar/screen/telvar_screen.h"

#include "core/providers.h"
#include "dictionnaries/korsel_telvar/custom_word_bloc/custom_word_bloc.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"
#include "utils/globals.h"

namespace norvind::app {

TelvarPageController::TelvarPageController(QObject *parent)
    : QObject(parent)
{
    connect(&debouncer_, &SearchDebouncer::cancelSearch, this, [this] {
        if (auto *s = search())
            s->cancel();
    });
    connect(&debouncer_, &SearchDebouncer::search, this, [this](const QString &query) {
        if (auto *s = search())
            s->search(query);
    });
}

void TelvarPageController::setProcessedTextSearch(const QVariant &text)
{
    std::optional<QString> next;
    if (text.isValid() && !text.isNull())
        next = text.toString();
    if (next == processedTextSearch_)
        return;
    processedTextSearch_ = next;
    Q_EMIT processedTextSearchChanged();
}

SearchWordBlocBridge *TelvarPageController::search() const
{
    return Providers::instance().lookup<SearchWordBlocBridge>(QStringLiteral("SearchWordBloc"));
}

WordListBridge *TelvarPageController::list(int tab) const
{
    return Providers::instance().lookup<WordListBridge>(
        tab == Selmir ? QStringLiteral("SelmirWordBloc") : QStringLiteral("KorvenWordBloc"));
}

QString TelvarPageController::open()
{
    if (auto *k = list(Korven))
        k->fetch();
    if (auto *s = list(Selmir))
        s->fetch();
    if (auto *c = Providers::instance().lookup<CustomWordBlocBridge>(QStringLiteral("CustomWordBloc")))
        c->load();
    return processedTextSearch();
}

void TelvarPageController::searchRouteText()
{
    if (!hasRouteText())
        return;
    // Filling the field started the field's timer for the same text: the search is sent now instead.
    debouncer_.stop();
    if (auto *s = search())
        s->search(SearchDebouncer::normaliseQuery(*processedTextSearch_));
}

void TelvarPageController::scrolledToEnd(int tab)
{
    if (auto *l = list(tab))
        l->fetch();
}

void TelvarPageController::backAction()
{
    NavigatorKey *nav = Globals::instance().navKey();
    toolkit::Router *router = nav->currentState();
    if (hasRouteText()) {
        // Opened from a location: back to the page below it, or to the tab shell when there is none.
        if (router && router->canPop())
            router->pop();
        else if (router)
            router->go(QStringLiteral("/tab"));
        return;
    }
    if (router)
        router->pop();
    if (auto *s = search())
        s->cancel();
}

bool TelvarPageController::backRequest(bool fieldHasFocus)
{
    if (fieldHasFocus)
        return true;
    if (!hasRouteText())
        if (auto *s = search())
            s->cancel();
    return false;
}

} // namespace norvind::app
