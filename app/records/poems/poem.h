// A poem of the poem list or of the submissions: read from its document with the document's
// reference. The like buttons change likes and haveILikedThisPoem in place, so every screen showing
// the poem shares one object (held by shared_ptr).
#pragma once

#include "models/change_notifier.h"

#include <firebase/firestore.h>

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace norvind::app {

class Poem : public ChangeNotifier {
public:
    QString title;
    QString author;
    std::optional<QString> mediaLink;
    QString content;
    std::optional<QString> socialLink;
    QDateTime date;
    firebase::DocumentReference documentReference;
    qint64 likes = 0;
    std::optional<QString> reader;
    QString publisherName;
    QString publisherEmail;
    std::optional<bool> haveILikedThisPoem;

    Poem() = default;

    // "title", "author", "poemContent" and "date" are required; a missing or mistyped value throws
    // ModelError naming the key.
    static std::shared_ptr<Poem> fromMap(
        const QVariantMap &data, const firebase::DocumentReference &reference);
    // The poem with this document id is among the user's liked poems.
    static bool isInFavourites(const QString &id);

    QVariantMap toMap() const;
    QString toString() const;

    // For the like buttons, after they changed likes or haveILikedThisPoem.
    using ChangeNotifier::notifyListeners;
};

using PoemPtr = std::shared_ptr<Poem>;

} // namespace norvind::app
