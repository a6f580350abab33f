/*
 * Derives avatar initials and a colour from an optional name. Initials count grapheme clusters, so
 * an accented letter or an emoji counts as one character. The colour index is a one-at-a-time
 * style hash of the name modulo the palette size. QML values pass through fromQml, so undefined
 * and null mean no name.
 */
#include "ui/user_avatar_look.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>

namespace norvind::app {

namespace {

constexpr std::array<QRgb, 10> kPalette { 0xFF1ABC9C, 0xFF2ECC71, 0xFF3498DB, 0xFF9B59B6, 0xFFE67E22,
    0xFFE74C3C, 0xFF16A085, 0xFF27AE60, 0xFF2980B9, 0xFF8E44AD };

// The first `count` grapheme clusters of the text.
QStringList clusters(const QString &text, int count)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (out.size() < count) {
        const qsizetype end = finder.toNextBoundary();
        // toNextBoundary returns -1 at the end of the text, so a short text gives a shorter list:
        // "A" with count 2 gives ["A"].
        if (end < 0 || end <= start)
            break;
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

} // namespace

QString UserAvatarLook::initialsOf(const std::optional<QString> &name)
{
    const QString trimmed = name ? name->trimmed() : QString();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    static const QRegularExpression spaces(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Splitting the trimmed text on runs of Unicode whitespace leaves no empty parts; for example,
    // "blue  sky day" gives three parts and the initials "BS".
    const QStringList parts = trimmed.split(spaces);
    if (parts.size() >= 2)
        return (clusters(parts.at(0), 1).join(QString()) + clusters(parts.at(1), 1).join(QString()))
            .toUpper();
    // A single word gives up to two clusters; for example, "élan" gives "ÉL".
    return clusters(trimmed, 2).join(QString()).toUpper();
}

quint32 UserAvatarLook::nameHash(const QString &name)
{
    quint32 h = 0;
    for (const QChar c : name) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    // Keeping 30 bits and mapping 0 to 1 makes the result positive and nonzero.
    h &= 0x3FFFFFFF;
    return h == 0 ? 1 : h;
}

int UserAvatarLook::colorIndexOf(const std::optional<QString> &name)
{
    // An empty name is still hashed, and its hash of 0 becomes 1, so it gets index 1. No name at
    // all gets index 0.
    return name ? int(nameHash(*name) % kPalette.size()) : 0;
}

QColor UserAvatarLook::paletteColor(int index)
{
    // Any index wraps into the palette. A negative index is first converted to size_t; with a
    // 64-bit size_t, -1 becomes 2^64-1 and picks entry 5.
    return QColor::fromRgba(kPalette.at(std::size_t(index) % kPalette.size()));
}

std::optional<QString> UserAvatarLook::fromQml(const QVariant &name)
{
    // An undefined value from QML is an invalid QVariant, while null is valid but reports isNull.
    if (!name.isValid() || name.isNull())
        return std::nullopt;
    return name.toString();
}

} // namespace norvind::app
