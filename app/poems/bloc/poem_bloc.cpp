#include "poems/bloc/poem_bloc.h"

#include "models/model_error.h"

#include <QLoggingCategory>

namespace norvind::app {

Q_LOGGING_CATEGORY(lcPoems, "norvind.app.poems")

namespace {

QString orderField(PoemFilter order)
{
    return order == PoemFilter::Likes ? QStringLiteral("likes") : QStringLiteral("date");
}

// Outside the coroutine, as the holders' other diagnostics.
void logUnreadable(const QString &id, const char *reason)
{
    qCWarning(lcPoems).noquote() << "Poem" << id << "skipped:" << reason;
}
void logFailedRead(const char *reason)
{
    qCWarning(lcPoems).noquote() << "Reading a page of poems failed:" << reason;
}

} // namespace

PoemEvent fetchEventFor(PoemFilter filter)
{
    switch (filter) {
    case PoemFilter::DateAscending:
        return PoemFetchByAscendingDate {};
    case PoemFilter::DateDescending:
        return PoemFetch {};
    case PoemFilter::Likes:
        break;
    }
    return PoemFetchByLikes {};
}

PoemBloc::PoemBloc(CollectionSource source)
    : Bloc(PoemInitial {})
    , source_(source ? std::move(source) : [] {
        return firebase::FirebaseFirestore::instance().collection(QStringLiteral("poems"));
    })
{
    on<ReinitializeBloc>([this](const ReinitializeBloc &) { return resetAndLoad(); });
    on<PoemFetch>([this](const PoemFetch &) { return fetchPoems(PoemFilter::DateDescending); });
    on<PoemFetchByAscendingDate>(
        [this](const PoemFetchByAscendingDate &) { return fetchPoems(PoemFilter::DateAscending); });
    on<PoemFetchByLikes>([this](const PoemFetchByLikes &) { return fetchPoems(PoemFilter::Likes); });
}

QCoro::Task<> PoemBloc::resetAndLoad()
{
    resetVariables();
    ++generation_;
    readingGeneration_ = -1;
    emit(PoemLoading {});
    co_return;
}

QCoro::Task<> PoemBloc::fetchPoems(PoemFilter order)
{
    const auto *success = std::get_if<PoemSuccess>(&state());
    if (success && !success->hasMore)
        co_return;
    if (readingGeneration_ == generation_)
        co_return; // the page this request asks for is already being read
    const int generation = generation_;
    readingGeneration_ = generation;
    if (!success)
        order_ = order; // a new list takes the order of its first page

    const std::weak_ptr<void> alive = lifetime();
    QList<firebase::DocumentSnapshot> docs;
    bool failed = false;
    try {
        firebase::Query query = source_()
                                    .whereEqualTo(QStringLiteral("isApproved"), true)
                                    .orderBy(orderField(order), order != PoemFilter::DateAscending)
                                    .limit(kPageSize);
        if (success && success->lastDocument)
            query = query.startAfterDocument(*success->lastDocument);
        auto reading = query.get();
        docs = (co_await reading).docs();
    } catch (const std::exception &e) {
        logFailedRead(e.what());
        failed = true;
    }
    if (alive.expired())
        co_return;
    if (generation != generation_)
        co_return; // a reset came while reading: this page belongs to a list that is gone
    readingGeneration_ = -1;
    if (failed) {
        // A list on screen stays as it is (the next request reads the same page again); a first
        // page that failed is told to the screens.
        if (!std::holds_alternative<PoemSuccess>(state()))
            emit(PoemFailure {});
        co_return;
    }

    QList<PoemPtr> page;
    for (const firebase::DocumentSnapshot &doc : docs) {
        try {
            page.append(Poem::fromMap(doc.data(), doc.reference()));
        } catch (const ModelError &e) {
            logUnreadable(doc.id(), e.what());
        }
    }
    checkUserLikes(page);
    QList<PoemPtr> all = poems_;
    all.append(page);
    poems_ = all;
    PoemSuccess next;
    next.poems = all;
    // The cursor moves past every document read, also those that could not be shown.
    next.lastDocument = docs.isEmpty() ? std::nullopt : std::optional(docs.last());
    next.hasMore = docs.size() == kPageSize;
    emit(std::move(next));
}

void PoemBloc::checkUserLikes(const QList<PoemPtr> &poems) const
{
    for (const PoemPtr &poem : poems)
        poem->haveILikedThisPoem = Poem::isInFavourites(poem->documentReference.id());
}

} // namespace norvind::app
