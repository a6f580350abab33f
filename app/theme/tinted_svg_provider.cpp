/*
 * Serves SVG assets as images whose id is "<hex colour>/<asset path>". The file's paint attributes
 * are rewritten to that colour, and the result is rendered at the requested size.
 */
#include "theme/tinted_svg_provider.h"

#include "core/asset_bundle.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace norvind::app {

QByteArray TintedSvgProvider::tint(const QByteArray &svg, const QColor &color)
{
    static const QRegularExpression paint(
        QStringLiteral(R"re((fill|stroke)\s*=\s*"(#[0-9a-fA-F]{3,8}|currentColor|black|white)")re"));
    QString text = QString::fromUtf8(svg);
    const QString rgb = color.name(QColor::HexRgb);
    text.replace(paint, QStringLiteral("\\1=\"%1\"").arg(rgb));
    // The colour's own transparency applies to the whole drawing.
    if (color.alphaF() < 1.0)
        text.replace(QStringLiteral("<svg "), QStringLiteral("<svg opacity=\"%1\" ").arg(color.alphaF()));
    return text.toUtf8();
}

QImage TintedSvgProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    // "ff0000/icons/x.svg" gives #ff0000 and the asset path "icons/x.svg".
    const QColor color(QLatin1Char('#') + id.left(slash));
    QFile file(AssetBundle::instance().path(id.mid(slash + 1)));
    // An id with no slash, a colour that does not parse, or a file that cannot be opened gives a
    // null image.
    if (slash < 0 || !color.isValid() || !file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(tint(file.readAll(), color));
    if (!renderer.isValid())
        return {};
    QSize out = renderer.defaultSize();
    // With only a width given, the aspect ratio is kept: a 24×12 drawing asked at width 48 becomes
    // 48×24; qMax(1, …) keeps both sides at least 1.
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        out = requestedSize;
    else if (requestedSize.width() > 0)
        out = QSize(
            requestedSize.width(), qMax(1, requestedSize.width() * out.height() / qMax(1, out.width())));
    else if (requestedSize.height() > 0)
        out = QSize(
            qMax(1, requestedSize.height() * out.width() / qMax(1, out.height())), requestedSize.height());
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The painter is ended before the image is returned.
    painter.end();
    if (size)
        *size = out;
    return image;
}

} // namespace norvind::app
