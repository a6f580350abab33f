// A label that the image analysis gives for a scanned object, with its confidence.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace norvind::app {

struct VisionLabel {
    QString text;
    double score = 0;
    std::optional<QString> locale;

    // "text" must be text and "score" a number (an integer becomes a double); "locale" text or
    // missing. Throws ModelError naming the key.
    static VisionLabel fromJson(const QVariantMap &json);
    // "locale" only when there is one.
    QVariantMap toJson() const;
    QString toString() const;
};

} // namespace norvind::app
