/*
 * Wires a notifier, an IndexBar and a controller together in the constructor. Each letter event
 * reaches valueChanged before the bar. valueChanged passes the letter to the controller and, for
 * the two dictionary tabs, cancels a search that is not in its initial state. It then asks the
 * list holder to fetch by letter. Holders sit behind QPointers, so a destroyed holder reads as
 * null and its step is skipped. Targets set for tests replace the holders entirely.
 */
#include "alphabet_list_view/az_listview.h"

namespace norvind::app {

AzListView::AzListView(QObject *parent)
    : QObject(parent)
{
    // This view hears each event first, the bar second.
    connect(&notifier_, &IndexBarDragNotifier::dragDetailsChanged, this, &AzListView::valueChanged);
    // The bar connects its own listener inside setNotifier, so the connection above must be made
    // first for the order to hold.
    bar_.setNotifier(&notifier_);
    controller_.attach(&bar_);
}

AzListView::~AzListView()
{
    // The controller's pointer is cleared before the members are destroyed.
    controller_.detach();
}

void AzListView::setDictionaryType(DictionaryType type)
{
    if (type == type_)
        return;
    type_ = type;
    Q_EMIT dictionaryTypeChanged();
}

PagedListBridge *AzListView::listHolder() const
{
    // Null when the holder was destroyed or is not a PagedListBridge.
    return qobject_cast<PagedListBridge *>(listHolder_.data());
}

void AzListView::setListHolder(PagedListBridge *holder)
{
    if (holder == listHolder_)
        return;
    listHolder_ = holder;
    Q_EMIT holdersChanged();
}

SearchWordBlocBridge *AzListView::searchHolder() const
{
    return qobject_cast<SearchWordBlocBridge *>(searchHolder_.data());
}

void AzListView::setSearchHolder(SearchWordBlocBridge *holder)
{
    if (holder == searchHolder_)
        return;
    searchHolder_ = holder;
    Q_EMIT holdersChanged();
}

LetterTargets AzListView::holderTargets() const
{
    LetterTargets t;
    // Each lambda looks up the holders when it is called, not when the targets are built.
    t.searchIsShown = [this] {
        auto *s = searchHolder();
        return s && !std::holds_alternative<SearchWordInitial>(s->bloc()->state());
    };
    t.cancelSearch = [this] {
        if (auto *s = searchHolder())
            s->cancel();
    };
    t.fetchByLetter = [this](const QString &letter) {
        if (auto *l = listHolder())
            l->fetchByLetter(letter);
    };
    return t;
}

void AzListView::valueChanged()
{
    const IndexBarDragDetails &d = notifier_.dragDetails();
    // The empty details of a fresh notifier, and events without a letter, are ignored.
    if (!d.action || !d.tag || !d.index || *d.index < 0)
        return;
    // dragEnded and pressGivenUp events fetch nothing.
    if (*d.action != IndexBarAction::press && *d.action != IndexBarAction::moved)
        return;
    const QString letter = *d.tag;
    controller_.updateTagIndex(letter);
    // Built again on each event, so holders replaced by the view take effect at once.
    const LetterTargets t = targets_ ? *targets_ : holderTargets();
    switch (type_) {
    case DictionaryType::KorvenTelvar:
    case DictionaryType::SelmirTelvar:
        // A letter during or after a search brings both dictionary tabs back to their lists.
        if (t.searchIsShown && t.searchIsShown() && t.cancelSearch)
            t.cancelSearch();
        break;
    case DictionaryType::FerholdTelvar:
    case DictionaryType::ProverbsTelvar:
        break;
    }
    // The Korven words are stored in lower case (the palochka as U+04CF).
    const QString sent = type_ == DictionaryType::KorvenTelvar ? letter.toLower() : letter;
    if (t.fetchByLetter)
        t.fetchByLetter(sent);
}

} // namespace norvind::app
