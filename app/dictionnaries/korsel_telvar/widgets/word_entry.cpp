#include "dictionnaries/korsel_telvar/widgets/word_entry.h"

#include "dictionnaries/korsel_telvar/widgets/headword_markup.h"
#include "dictionnaries/korsel_telvar/widgets/highlight.h"
#include "models/user_favourites.h"
#include "records/dictionary/custom_word.h"
#include "records/dictionary/korven_word.h"
#include "records/dictionary/selmir_word.h"
#include "repositories/record_favourites.h"
#include "utils/utils.h"

#include <toolkit/localization.h>

namespace norvind::app {

namespace {

QString plainText(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    return escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

WordEntry::WordEntry(WordPtr word, QObject *parent)
    : QObject(parent)
    , word_(std::move(word))
{
    sub_ = word_->addListener([this] { Q_EMIT isSavedChanged(); });
}

WordEntry::Kind WordEntry::kind() const
{
    if (dynamic_cast<const CustomWord *>(word_.get()))
        return Kind::Custom;
    if (dynamic_cast<const SelmirWord *>(word_.get()))
        return Kind::Selmir;
    return Kind::Korven;
}

int WordEntry::favouriteType() const
{
    if (dynamic_cast<const CustomWord *>(word_.get()))
        return FavouriteType::customWord;
    if (dynamic_cast<const SelmirWord *>(word_.get()))
        return FavouriteType::selmirWord;
    return FavouriteType::korvenWord;
}

QString WordEntry::headword() const
{
    return headwordRichText(word_->word);
}

QString WordEntry::details(const QString &searchText) const
{
    const bool search = !searchText.isEmpty();
    const QString term = search ? Utils::placePalotchkInString(searchText) : QString();
    auto shown
        = [&](const QString &text) { return search ? highlightRichText(text, term) : plainText(text); };

    if (const auto *k = dynamic_cast<const KorvenWord *>(word_.get())) {
        if (!search)
            return k->translation;
        return highlightRichText(
            Utils::stripHtmlIfNeeded(k->translation), getTermWithDiacritics(k->translation, term));
    }
    if (const auto *s = dynamic_cast<const SelmirWord *>(word_.get())) {
        QString out = shown(s->translation);
        if (s->plural)
            out += QStringLiteral("<br>")
                + shown(toolkit::tr(QStringLiteral("plural")) + QStringLiteral(": ") + *s->plural);
        if (s->example)
            out += QStringLiteral("<br>")
                + shown(toolkit::tr(QStringLiteral("examples")) + QStringLiteral(":"))
                + QStringLiteral("<br><br>") + shown(*s->example);
        return out;
    }
    if (const auto *c = dynamic_cast<const CustomWord *>(word_.get()))
        return shown(c->translation);
    return QString();
}

bool WordEntry::save()
{
    return RecordFavourites::save(word_, favouriteType(), QString::number(word_->id));
}

bool WordEntry::remove()
{
    return RecordFavourites::remove(word_, favouriteType(), QString::number(word_->id));
}

QObject *WordListModel::makeEntry(const std::shared_ptr<void> &record)
{
    return new WordEntry(std::static_pointer_cast<Word>(record));
}

QVariant WordListModel::extraData(QObject *entry, int role) const
{
    if (role == KindRole)
        return QVariant::fromValue(static_cast<WordEntry *>(entry)->kind());
    return {};
}

QHash<int, QByteArray> WordListModel::extraRoleNames() const
{
    return { { KindRole, "kind" } };
}

} // namespace norvind::app
