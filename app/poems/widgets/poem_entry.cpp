/*
 * Wraps one poem record for QML. Titles and authors pass through the palochka helper, texts
 * through the line-break helpers, and likes go to the shared PoemLikes. Reporting and opening the
 * social link run as tasks that nobody awaits. PoemListModel makes one entry per record, parented
 * to the model.
 */
#include "poems/widgets/poem_entry.h"

#include "core/config.h"
#include "poems/poem_texts.h"
#include "poems/widgets/poem_likes.h"
#include "repositories/firestore_repository.h"
#include "utils/launch.h"
#include "utils/utils.h"

#include <plugins/launcher.h>

#include <QPointer>

namespace norvind::app {

namespace {

QCoro::Task<> reportAndTell(QString poemId, QString title)
{
    auto reporting = FirestoreRepository::instance().reportPoem(poemId, title);
    // The snack bar shows only when the report call returns true; a failed report shows nothing
    // here.
    if (co_await reporting)
        Utils::showSuccess(QStringLiteral(
            "Your report has been sent. The administration will review it as soon as possible."));
}

QCoro::Task<> openQuietly(QString url)
{
    try {
        auto opening = launchURL(url);
        co_await opening;
    } catch (...) {
        // A link that cannot be opened shows nothing.
    }
}

} // namespace

PoemEntry::PoemEntry(PoemPtr poem, QObject *parent)
    : QObject(parent)
    , poem_(std::move(poem))
{
    // The poem's listener re-emits likeChanged, so this entry's likes and liked update whenever
    // the poem's like changes; sub_ keeps the subscription with the entry.
    sub_ = poem_->addListener([this] { Q_EMIT likeChanged(); });
}

QString PoemEntry::title() const
{
    return Utils::placePalotchkInString(poem_->title);
}

QString PoemEntry::author() const
{
    return Utils::placePalotchkInString(poem_->author);
}

QString PoemEntry::excerpt() const
{
    return poem_texts::listExcerpt(poem_->content);
}

QString PoemEntry::text() const
{
    return poem_texts::detailsText(poem_->content);
}

QString PoemEntry::socialLinkText() const
{
    return poem_->socialLink ? Utils::removeHttps(*poem_->socialLink) : QString();
}

bool PoemEntry::toggleLike()
{
    // The current like is passed so PoemLikes knows which way to flip it.
    return PoemLikes::instance().onLikeButtonTapped(poem_, liked());
}

QString PoemEntry::shareText() const
{
    return poem_texts::shareText(poem_->title, poem_->content, config::productSite());
}

void PoemEntry::share() const
{
    plugins::ShareSheet::shareText(shareText());
}

void PoemEntry::openSocialLink() const
{
    // Nothing happens for a poem without a social link.
    if (poem_->socialLink)
        openQuietly(*poem_->socialLink);
}

void PoemEntry::report() const
{
    reportAndTell(poemId(), poem_->title);
}

QObject *PoemListModel::makeEntry(const std::shared_ptr<void> &record)
{
    // The model holds its records untyped; each record given here is cast to a Poem without a
    // check.
    return new PoemEntry(std::static_pointer_cast<Poem>(record), this);
}

} // namespace norvind::app
