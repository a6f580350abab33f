#include "models/user_favourites.h"

#include "models/model_error.h"

#include <array>

namespace norvind::app {

namespace {

struct CategoryInfo {
    int type;
    const char *documentId;
    QList<FavouritesCategory> UserFavourites::*list;
};

// In the order the lists are filled from the documents.
constexpr std::array<CategoryInfo, 6> kCategories { {
    { FavouriteType::expression, "expressions", &UserFavourites::expressions },
    { FavouriteType::korvenWord, "korven", &UserFavourites::korvenWords },
    { FavouriteType::selmirWord, "selmir", &UserFavourites::selmirWords },
    { FavouriteType::proverb, "proverbs", &UserFavourites::proverbs },
    { FavouriteType::poem, "poems", &UserFavourites::poems },
    { FavouriteType::customWord, "custom_words", &UserFavourites::customWords },
} };

const CategoryInfo *infoOf(int type)
{
    for (const auto &c : kCategories)
        if (c.type == type)
            return &c;
    return nullptr;
}

} // namespace

FavouritesCategory FavouritesCategory::fromMap(const QVariantMap &data)
{
    const QString key = QStringLiteral("ids");
    const QVariant v = data.value(key);
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        throw ModelError(key,
            QStringLiteral("expected a list of texts, got %1")
                .arg(v.isValid() ? QLatin1String(v.typeName()) : QLatin1String("nothing")));
    if (v.typeId() == QMetaType::QStringList)
        return { v.toStringList() };
    FavouritesCategory category;
    for (const QVariant &element : v.toList()) {
        if (element.typeId() != QMetaType::QString)
            throw ModelError(key,
                QStringLiteral("holds a %1 where a text was expected")
                    .arg(element.isValid() ? QLatin1String(element.typeName()) : QLatin1String("null")));
        category.ids.append(element.toString());
    }
    return category;
}

UserFavourites UserFavourites::fromDocuments(const QList<QPair<QString, QVariantMap>> &documents)
{
    UserFavourites favourites;
    for (const auto &c : kCategories)
        for (const auto &[id, data] : documents)
            if (id == QLatin1String(c.documentId))
                (favourites.*c.list).append(FavouritesCategory::fromMap(data));
    return favourites;
}

QString UserFavourites::documentIdOf(int type)
{
    const auto *c = infoOf(type);
    return c ? QString::fromLatin1(c->documentId) : QString();
}

QList<FavouritesCategory> *UserFavourites::listByType(int type)
{
    const auto *c = infoOf(type);
    return c ? &(this->*c->list) : nullptr;
}

const QList<FavouritesCategory> *UserFavourites::listByType(int type) const
{
    const auto *c = infoOf(type);
    return c ? &(this->*c->list) : nullptr;
}

void UserFavourites::addFavourite(int type, const QString &id)
{
    auto *list = listByType(type);
    if (!list)
        return;
    if (list->isEmpty()) {
        list->append(FavouritesCategory { { id } });
        return;
    }
    QStringList &ids = list->first().ids;
    if (!ids.contains(id))
        ids.append(id);
}

void UserFavourites::removeFavourite(int type, const QString &id)
{
    auto *list = listByType(type);
    if (list && !list->isEmpty())
        list->first().ids.removeOne(id);
}

QStringList UserFavourites::idsOf(int type) const
{
    QStringList out;
    if (const auto *list = listByType(type))
        for (const FavouritesCategory &c : *list)
            out += c.ids;
    return out;
}

bool UserFavourites::isInFavourites(int type, const QString &id) const
{
    const auto *list = listByType(type);
    if (!list)
        return false;
    for (const auto &category : *list)
        if (category.ids.contains(id))
            return true;
    return false;
}

} // namespace norvind::app
