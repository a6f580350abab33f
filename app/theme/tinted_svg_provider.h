// Vector images of the asset bundle drawn in one colour ("image://tinted/<rrggbb or aarrggbb>/<asset
// key>"), so that icons follow the theme on every scene-graph backend.
#pragma once

#include <QQuickImageProvider>

namespace norvind::app {

class TintedSvgProvider : public QQuickImageProvider {
public:
    TintedSvgProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    { }
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The SVG text with every painted colour replaced by the given one ("none" stays).
    static QByteArray tint(const QByteArray &svg, const QColor &color);
};

} // namespace norvind::app
