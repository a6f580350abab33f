#include "firebase/text_rules.h"

#include "firebase/firestore.h"

namespace norvind::firebase {

namespace {

bool isRefused(char32_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL, C1
        || (c >= 0x202A && c <= 0x202E) // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069); // isolates
}

} // namespace

bool isPlainText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate()) {
            if (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i; // a character outside the basic plane: never a control or formatting one of these
            continue;
        }
        if (unit.isLowSurrogate() || isRefused(unit.unicode()))
            return false;
    }
    return true;
}

QString displayNameProblem(const QString &name)
{
    if (!isPlainText(name))
        return QStringLiteral("A display name holds no control or text-direction characters.");
    const qsizetype characters = QStringView(name).toUcs4().size();
    if (characters < kDisplayNameMin || characters > kDisplayNameMax)
        return QStringLiteral("A display name has %1 to %2 characters.")
            .arg(kDisplayNameMin)
            .arg(kDisplayNameMax);
    return QString();
}

bool holdsOnlyPlainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return isPlainText(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            if (!holdsOnlyPlainText(item))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!holdsOnlyPlainText(it.value()))
                return false;
        return true;
    }
    default:
        if (value.metaType() == QMetaType::fromType<FieldValue>())
            return holdsOnlyPlainText(value.value<FieldValue>().operand());
        return true;
    }
}

} // namespace norvind::firebase
