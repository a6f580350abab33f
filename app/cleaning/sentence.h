// A language-cleaning contribution: a Russian sentence and its Chechen rendering.
#pragma once

#include <firebase/firestore.h>

#include <QString>
#include <QVariantMap>
#include <optional>

namespace norvind::app {

struct Sentence {
    QString russian;
    QString chechen;
    std::optional<QString> authorEmail;
    QString ref; // the document id

    // "russian" and "chechen" are required; a missing or mistyped value throws ModelError naming the key.
    static Sentence fromMap(const QVariantMap &data, const firebase::DocumentReference &reference);
    // Holds "authorEmail" also when it is null.
    QVariantMap toMap() const;
};

} // namespace norvind::app
