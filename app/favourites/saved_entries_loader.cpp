#include "favourites/saved_entries_loader.h"

#include "dictionnaries/ferhold_telvar/widgets/expression_entry.h"
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"
#include "dictionnaries/proverbs_telvar/widgets/proverb_entry.h"
#include "models/user_favourites.h"
#include "repositories/supabase_queries.h"
#include "utils/globals.h"

#include <QLoggingCategory>

namespace norvind::app {

namespace {
Q_LOGGING_CATEGORY(lcFavourites, "norvind.app.favourites")
} // namespace

SavedEntriesLoader::SavedEntriesLoader(std::unique_ptr<RecordListModel> model, QObject *parent)
    : QObject(parent)
    , model_(std::move(model))
{
    connect(model_.get(), &RecordListModel::countChanged, this, &SavedEntriesLoader::countChanged);
}

SavedEntriesLoader::~SavedEntriesLoader()
{
    *alive_ = false;
}

void SavedEntriesLoader::load()
{
    if (started_)
        return;
    started_ = true;
    run();
}

QCoro::Task<> SavedEntriesLoader::run()
{
    const std::shared_ptr<bool> alive = alive_;
    QList<Saved> saved;
    try {
        saved = co_await read();
    } catch (const std::exception &e) {
        // A view that went meanwhile shows nothing any more.
        if (!*alive)
            co_return;
        qCDebug(lcFavourites).noquote()
            << QStringLiteral("Favourites read failed: ") + QString::fromUtf8(e.what());
        setStatus(Status::Failed);
        co_return;
    }
    if (!*alive)
        co_return;
    show(std::move(saved));
}

void SavedEntriesLoader::show(QList<Saved> saved)
{
    shown_ = std::move(saved);
    subscriptions_.clear();
    QList<std::shared_ptr<void>> records;
    for (const Saved &s : shown_) {
        records.push_back(s.record);
        std::weak_ptr<SavableRecord> weak = s.savable;
        subscriptions_.push_back(s.savable->addListener([this, weak] {
            if (auto r = weak.lock())
                onEntryChanged(r);
        }));
    }
    model_->setRecords(records);
    setStatus(Status::Loaded);
}

void SavedEntriesLoader::onEntryChanged(const std::shared_ptr<SavableRecord> &record)
{
    if (record->isSaved)
        return;
    // After the save control's own handling: its card must not go while it is still answering.
    QMetaObject::invokeMethod(
        this,
        [this, weak = std::weak_ptr<SavableRecord>(record)] {
            const auto r = weak.lock();
            if (!r || r->isSaved)
                return;
            const qsizetype at = std::find_if(shown_.begin(), shown_.end(), [&r](const Saved &s) {
                return s.savable == r;
            }) - shown_.begin();
            if (at >= shown_.size())
                return;
            shown_.removeAt(at);
            subscriptions_.erase(subscriptions_.begin() + at);
            QList<std::shared_ptr<void>> records;
            for (const Saved &s : shown_)
                records.push_back(s.record);
            model_->setRecords(records);
        },
        Qt::QueuedConnection);
}

void SavedEntriesLoader::setStatus(Status status)
{
    if (status == status_)
        return;
    status_ = status;
    Q_EMIT statusChanged();
}

SavedWordsLoader::SavedWordsLoader(QObject *parent)
    : SavedEntriesLoader(std::make_unique<WordListModel>(), parent)
{ }

QCoro::Task<QList<SavedEntriesLoader::Saved>> SavedWordsLoader::read()
{
    const UserFavourites &favourites = Globals::userFavourites();
    // Read one after the other, each with the ids as they were when the tab started.
    const QStringList korven = favourites.idsOf(FavouriteType::korvenWord);
    const QStringList selmir = favourites.idsOf(FavouriteType::selmirWord);
    const QStringList custom = favourites.idsOf(FavouriteType::customWord);
    QList<Saved> out;
    append<Word>(out, co_await SupabaseQueries::getKorvenSavedWords(korven));
    append<Word>(out, co_await SupabaseQueries::getSelmirSavedWords(selmir));
    append<Word>(out, co_await SupabaseQueries::getCustomSavedWords(custom));
    co_return out;
}

SavedProverbsLoader::SavedProverbsLoader(QObject *parent)
    : SavedEntriesLoader(std::make_unique<ProverbListModel>(), parent)
{ }

QCoro::Task<QList<SavedEntriesLoader::Saved>> SavedProverbsLoader::read()
{
    QList<Saved> out;
    append<Proverb>(out,
        co_await SupabaseQueries::getSavedProverbs(Globals::userFavourites().idsOf(FavouriteType::proverb)));
    co_return out;
}

SavedPhrasesLoader::SavedPhrasesLoader(QObject *parent)
    : SavedEntriesLoader(std::make_unique<ExpressionListModel>(), parent)
{ }

QCoro::Task<QList<SavedEntriesLoader::Saved>> SavedPhrasesLoader::read()
{
    QList<Saved> out;
    append<Expression>(out,
        co_await SupabaseQueries::getSavedExpressions(
            Globals::userFavourites().idsOf(FavouriteType::expression)));
    co_return out;
}

} // namespace norvind::app
