#include "dictionnaries/korsel_telvar/widgets/word_entry.h"

#include "dictionnaries/korsel_telvar/model/custom_word.h"
#include "dictionnaries/korsel_telvar/model/korven_word.h"
#include "dictionnaries/korsel_telvar/model/selmir_word.h"
#include "dictionnaries/korsel_telvar/widgets/headword_markup.h"
#include "dictionnaries/korsel_telvar/widgets/highlight.h"
#include "models/user_favourites.h"
#include "repositories/cloud_functions_repository.h"
#include "utils/globals.h"
#include "utils/utils.h"

#include <toolkit/localization.h>

#include <QQmlEngine>

namespace norvind::app {

namespace {

WordEntry::Callable &saveCallable()
{
    static WordEntry::Callable c = [](QString email, int type, QString id) {
        return CloudFunctionsRepository::instance().saveUserFavouriteData(email, type, id);
    };
    return c;
}

WordEntry::Callable &unsaveCallable()
{
    static WordEntry::Callable c = [](QString email, int type, QString id) {
        return CloudFunctionsRepository::instance().unSaveUserFavouriteData(email, type, id);
    };
    return c;
}

std::optional<QString> signedInEmail()
{
    const auto &user = session().signedInUser;
    if (!user || user->email.isEmpty())
        return std::nullopt;
    return user->email;
}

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

QString WordEntry::kind() const
{
    if (dynamic_cast<const CustomWord *>(word_.get()))
        return QStringLiteral("custom");
    if (dynamic_cast<const SelmirWord *>(word_.get()))
        return QStringLiteral("selmir");
    return QStringLiteral("korven");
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
    const auto email = signedInEmail();
    if (!email)
        return false;
    const int type = favouriteType();
    const QString id = QString::number(word_->id);
    callAndUndoOnFailure(saveCallable(), *email, type, id, true, word_);
    Globals::userFavourites().addFavourite(type, id);
    word_->changeIsSaved(true);
    return true;
}

bool WordEntry::remove()
{
    const auto email = signedInEmail();
    if (!email)
        return false;
    const int type = favouriteType();
    const QString id = QString::number(word_->id);
    callAndUndoOnFailure(unsaveCallable(), *email, type, id, false, word_);
    Globals::userFavourites().removeFavourite(type, id);
    word_->changeIsSaved(false);
    return true;
}

QCoro::Task<> WordEntry::callAndUndoOnFailure(
    Callable call, QString email, int type, QString id, bool saved, std::weak_ptr<Word> word)
{
    // The local change is made at once; a failed call (already reported by the repository's snack
    // bar) takes it back, so the icon and the favourites match the server again.
    const bool ok = co_await call(email, type, id);
    if (ok)
        co_return;
    if (saved)
        Globals::userFavourites().removeFavourite(type, id);
    else
        Globals::userFavourites().addFavourite(type, id);
    if (auto w = word.lock())
        w->changeIsSaved(!saved);
}

void WordEntry::setCallables(Callable save, Callable unsave)
{
    saveCallable() = std::move(save);
    unsaveCallable() = std::move(unsave);
}

void WordListModel::setWords(const QList<WordPtr> &words)
{
    const qsizetype old = words_.size();
    const bool continues
        = words.size() > old && std::equal(words_.begin(), words_.end(), words.begin(), words.begin() + old);
    if (continues) {
        beginInsertRows({}, int(old), int(words.size() - 1));
        words_ = words;
        entries_.resize(size_t(words_.size()));
        endInsertRows();
    } else if (words != words_) {
        beginResetModel();
        for (auto &e : entries_)
            if (e)
                e->deleteLater();
        entries_.clear();
        words_ = words;
        entries_.resize(size_t(words_.size()));
        endResetModel();
    } else {
        return;
    }
    Q_EMIT countChanged();
}

WordEntry *WordListModel::entry(int row) const
{
    if (row < 0 || row >= words_.size())
        return nullptr;
    auto &e = entries_[size_t(row)];
    if (!e) {
        e = new WordEntry(words_[row], const_cast<WordListModel *>(this));
        QQmlEngine::setObjectOwnership(e, QQmlEngine::CppOwnership);
    }
    return e;
}

QObject *WordListModel::entryAt(int row) const
{
    return entry(row);
}

int WordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(words_.size());
}

QVariant WordListModel::data(const QModelIndex &index, int role) const
{
    WordEntry *e = entry(index.row());
    if (!e)
        return {};
    switch (role) {
    case EntryRole:
        return QVariant::fromValue<QObject *>(e);
    case KindRole:
        return e->kind();
    default:
        return {};
    }
}

QHash<int, QByteArray> WordListModel::roleNames() const
{
    return { { EntryRole, "entry" }, { KindRole, "kind" } };
}

} // namespace norvind::app
