// The app's copy of the signed-in user's favourites: one list of categories per kind of item, each
// category a list of id texts. The favourite type codes are shared with the favourites callables.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace norvind::app {

// The category codes (payload "typeOfFavourite" of the favourites callables); plain integers.
namespace FavouriteType {
inline constexpr int korvenWord = 1;
inline constexpr int selmirWord = 2;
inline constexpr int expression = 3;
inline constexpr int proverb = 4;
inline constexpr int poem = 5; // a poem like is stored as a favourite of this type
inline constexpr int customWord = 6;
} // namespace FavouriteType

// One favourites document.
struct FavouritesCategory {
    QStringList ids;

    // Copies "ids", which must be a list of texts (else ModelError naming "ids").
    static FavouritesCategory fromMap(const QVariantMap &data);
    bool operator==(const FavouritesCategory &) const = default;
};

class UserFavourites {
public:
    QList<FavouritesCategory> expressions;
    QList<FavouritesCategory> korvenWords;
    QList<FavouritesCategory> selmirWords;
    QList<FavouritesCategory> proverbs;
    QList<FavouritesCategory> poems;
    QList<FavouritesCategory> customWords;

    static UserFavourites empty() { return {}; }
    // The copy read from the favourites documents, given as (document id, data): each document goes
    // to the list its id names ("korven", "selmir", "expressions", "proverbs", "poems",
    // "custom_words"); other documents are ignored. Throws ModelError for a malformed "ids".
    static UserFavourites fromDocuments(const QList<QPair<QString, QVariantMap>> &documents);
    // The favourites document id of a category code; empty for a code outside 1 to 6.
    static QString documentIdOf(int type);

    // Adds the id to the first category of the code's list (making that category when the list is
    // empty); no duplicates. A code outside 1 to 6 changes nothing.
    void addFavourite(int type, const QString &id);
    // Removes the first occurrence of the id from the first category of the code's list.
    void removeFavourite(int type, const QString &id);
    // The favourites test: any category of the code's list holds the id (exact text comparison).
    bool isInFavourites(int type, const QString &id) const;
    // The ids of every category of the code's list, in category order; none for a code outside 1
    // to 6.
    QStringList idsOf(int type) const;

    bool operator==(const UserFavourites &) const = default;

private:
    QList<FavouritesCategory> *listByType(int type);
    const QList<FavouritesCategory> *listByType(int type) const;
};

} // namespace norvind::app
