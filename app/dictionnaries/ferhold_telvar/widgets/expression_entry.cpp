#include "dictionnaries/ferhold_telvar/widgets/expression_entry.h"

#include "dictionnaries/ferhold_telvar/widgets/expression_texts.h"
#include "models/user_favourites.h"
#include "utils/globals.h"

namespace norvind::app {

ExpressionEntry::ExpressionEntry(ExpressionPtr expression, QObject *parent)
    : SavableEntry(expression, FavouriteType::expression, parent)
    , expression_(std::move(expression))
{
    refreshSaved();
}

std::optional<QString> ExpressionEntry::favouriteId() const
{
    if (!expression_->canBeSaved())
        return std::nullopt;
    return QString::number(*expression_->id);
}

QString ExpressionEntry::cardTranslation() const
{
    return expression_texts::cardTranslation(*expression_);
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

QObject *ExpressionListModel::makeEntry(const std::shared_ptr<void> &record)
{
    return new ExpressionEntry(std::static_pointer_cast<Expression>(record));
}

} // namespace norvind::app
