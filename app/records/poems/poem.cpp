/*
 * Builds a shared Poem from a document's map and reference, writes it back to a map, and asks the
 * user's favourites whether a poem id is among them. fromMap and toMap use the same keys: the
 * stored "poemContent" holds content and "authorEmail" holds publisherEmail. Absent mediaLink,
 * socialLink and reader are written as null, not omitted.
 */
#include "records/poems/poem.h"

#include "models/record_fields.h"
#include "utils/globals.h"

namespace norvind::app {

std::shared_ptr<Poem> Poem::fromMap(const QVariantMap &data, const firebase::DocumentReference &reference)
{
    auto p = std::make_shared<Poem>();
    p->title = fields::requiredText(data, QStringLiteral("title"));
    p->author = fields::requiredText(data, QStringLiteral("author"));
    p->mediaLink = fields::optionalText(data, QStringLiteral("mediaLink"));
    p->content = fields::requiredText(data, QStringLiteral("poemContent"));
    p->socialLink = fields::optionalText(data, QStringLiteral("socialLink"));
    // The date must be a time stamp; toMap writes the QDateTime back under the same key.
    p->date = fields::requiredTimestamp(data, QStringLiteral("date"));
    p->documentReference = reference;
    // A document without "likes" counts 0 likes.
    p->likes = fields::integer(data, QStringLiteral("likes"), 0);
    p->reader = fields::optionalText(data, QStringLiteral("reader"));
    p->publisherName = fields::text(data, QStringLiteral("publisherName"));
    p->publisherEmail = fields::text(data, QStringLiteral("authorEmail"));
    return p;
}

bool Poem::isInFavourites(const QString &id)
{
    // Asks only under the poem favourite type.
    return Globals::userFavourites().isInFavourites(FavouriteType::poem, id);
}

QVariantMap Poem::toMap() const
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("author"), author },
        { QStringLiteral("mediaLink"), fields::orNull(mediaLink) },
        { QStringLiteral("poemContent"), content },
        { QStringLiteral("socialLink"), fields::orNull(socialLink) }, { QStringLiteral("likes"), likes },
        { QStringLiteral("authorEmail"), publisherEmail }, { QStringLiteral("publisherName"), publisherName },
        { QStringLiteral("reader"), fields::orNull(reader) }, { QStringLiteral("date"), date } };
}

QString Poem::toString() const
{
    // Ends with the document id, so two poems with the same title can be told apart; the date
    // prints in ISO form with milliseconds.
    return QStringLiteral("Poem{title: %1, author: %2, likes: %3, date: %4, id: %5}")
        .arg(title, author, QString::number(likes), date.toString(Qt::ISODateWithMs), documentReference.id());
}

} // namespace norvind::app
