#include "dictionnaries/ferhold_telvar/widgets/expression_entry.h"

#include "core/config.h"
#include "dictionnaries/ferhold_telvar/widgets/expression_texts.h"
#include "models/user_favourites.h"
#include "utils/globals.h"
#include "utils/record_favourites.h"

#include <plugins/launcher.h>

namespace norvind::app {

ExpressionEntry::ExpressionEntry(ExpressionPtr expression, QObject *parent)
    : QObject(parent)
    , expression_(std::move(expression))
{
    sub_ = expression_->addListener([this] { Q_EMIT isSavedChanged(); });
    refreshSaved();
}

QString ExpressionEntry::cardTranslation() const
{
    return expression_texts::cardTranslation(*expression_);
}

void ExpressionEntry::refreshSaved()
{
    const bool saved = canBeSaved() && Expression::isInFavourites(QString::number(*expression_->id));
    if (saved == expression_->isSaved)
        return;
    // Only this view is told; other views of the expression recompute when drawn.
    expression_->isSaved = saved;
    Q_EMIT isSavedChanged();
}

QVariantList ExpressionEntry::tags() const
{
    QVariantList out;
    for (const ExpressionTag &t : expression_texts::tags(*expression_))
        out << QVariantMap { { QStringLiteral("kind"), t.kind }, { QStringLiteral("text"), t.text } };
    return out;
}

QVariantList ExpressionEntry::blocks() const
{
    QVariantList out;
    for (const TranslationBlock &b : expression_texts::blocks(*expression_))
        out << QVariantMap { { QStringLiteral("number"), b.number.value_or(0) },
            { QStringLiteral("text"), b.text },
            { QStringLiteral("example"), b.example.value_or(QString()) } };
    return out;
}

bool ExpressionEntry::showsTranslatedNote() const
{
    return expression_texts::showsTranslatedNote(Globals::getLocale());
}

QString ExpressionEntry::shareText() const
{
    return expression_texts::shareText(*expression_);
}

bool ExpressionEntry::save()
{
    return canBeSaved()
        && RecordFavourites::save(expression_, FavouriteType::expression, QString::number(*expression_->id));
}

bool ExpressionEntry::remove()
{
    return canBeSaved()
        && RecordFavourites::remove(
            expression_, FavouriteType::expression, QString::number(*expression_->id));
}

void ExpressionEntry::share() const
{
    plugins::ShareSheet::shareText(shareText() + config::productSite());
}

QObject *ExpressionListModel::makeEntry(const std::shared_ptr<void> &record)
{
    return new ExpressionEntry(std::static_pointer_cast<Expression>(record));
}

} // namespace norvind::app
