#include "dictionnaries/ferhold_telvar/widgets/expression_texts.h"

#include "utils/globals.h"

namespace norvind::app::expression_texts {

namespace {

const QString kMarker = QStringLiteral("/n");

QString breaks(QString text, const QString &replacement)
{
    return text.replace(kMarker, replacement);
}

std::optional<QString> example(const std::optional<QString> &text, bool withEmptyLines)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return withEmptyLines ? emptyLines(*text) : *text;
}

} // namespace

QString emptyLines(const QString &text)
{
    return breaks(text, QStringLiteral("\n\n"));
}

QString cardTranslation(const Expression &e)
{
    if (!e.translation || e.translation->isEmpty())
        return QString();
    return breaks(Globals::getLocaleLanguageTranslation(e), QStringLiteral(" "));
}

QList<ExpressionTag> tags(const Expression &e)
{
    QList<ExpressionTag> out;
    for (const auto &synonym : { e.synonym, e.synonym2 })
        if (synonym)
            out.push_back({ QStringLiteral("syn"), *synonym });
    if (e.antonym)
        out.push_back({ QStringLiteral("ant"), *e.antonym });
    return out;
}

QList<TranslationBlock> blocks(const Expression &e)
{
    QList<TranslationBlock> out;
    if (e.translation)
        out.push_back({ std::nullopt, breaks(Globals::getLocaleLanguageTranslation(e), QStringLiteral("\n")),
            example(e.example, true) });
    if (e.translation2)
        out.push_back({ 2, withoutSenseNumber(emptyLines(Globals::getLocaleLanguageTranslation2(e)), 2),
            example(e.example2, true) });
    if (e.translation3)
        out.push_back({ 3, withoutSenseNumber(emptyLines(Globals::getLocaleLanguageTranslation3(e)), 3),
            example(e.example3, false) });
    return out;
}

QString withoutSenseNumber(const QString &text, int number)
{
    QString t = text.trimmed();
    const QString prefix = QString::number(number) + QLatin1Char('.');
    if (t.startsWith(prefix) && !(t.size() > prefix.size() && t.at(prefix.size()).isDigit()))
        t = t.mid(prefix.size()).trimmed();
    return t;
}

bool showsTranslatedNote(const QString &languageCode)
{
    return languageCode == QLatin1String("fr") || languageCode == QLatin1String("en");
}

QString shareText(const Expression &e)
{
    QString out;
    auto item = [&out](const QString &text) { out += text + QStringLiteral("\n\n"); };
    item(e.word);
    if (e.synonym)
        item(*e.synonym + QStringLiteral(" (synonym)"));
    if (e.synonym2)
        item(*e.synonym2 + QStringLiteral(" (synonym)"));
    if (e.antonym)
        item(*e.antonym + QStringLiteral(" (antonym)"));
    // The first translation's line breaks become empty lines, as in every other item.
    if (e.translation)
        item(emptyLines(Globals::getLocaleLanguageTranslation(e)));
    if (e.translation2 && e.example)
        item(emptyLines(*e.example));
    if (e.translation2)
        item(emptyLines(Globals::getLocaleLanguageTranslation2(e)));
    if (e.example2)
        item(emptyLines(*e.example2));
    if (e.translation3)
        item(emptyLines(Globals::getLocaleLanguageTranslation3(e)));
    if (e.example3)
        item(*e.example3);
    if (e.example && !e.translation2)
        item(emptyLines(*e.example));
    return out;
}

} // namespace norvind::app::expression_texts
