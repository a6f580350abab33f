#include "home/daily_cards.h"

#include "dictionnaries/ferhold_telvar/widgets/expression_entry.h"
#include "dictionnaries/ferhold_telvar/widgets/expression_texts.h"
#include "utils/globals.h"

#include <QLoggingCategory>
#include <QPointer>

namespace norvind::app {

namespace {

Q_LOGGING_CATEGORY(lcDaily, "norvind.app.home.daily")

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

namespace daily_texts {

QString withoutPalochka(const QString &text)
{
    QString out = text;
    out.replace(QChar(0x04C0), QLatin1Char('l'));
    out.replace(QChar(0x04CF), QLatin1Char('l'));
    return out;
}

QString multiline(const QString &text)
{
    return withoutPalochka(expression_texts::emptyLines(text));
}

DailyExpressionTexts expression(const Expression &e)
{
    DailyExpressionTexts t;
    t.word = e.replaceSpecialCharacters();
    t.full = present(e.translation2) && present(e.example);
    t.centred = !present(e.translation2) && !present(e.example);
    for (const ExpressionTag &tag : expression_texts::tags(e))
        if (!tag.text.isEmpty())
            t.tags.append(QVariantMap { { QStringLiteral("kind"), tag.kind },
                { QStringLiteral("text"), withoutPalochka(tag.text) } });
    if (present(e.translation))
        t.translation = multiline(Globals::getLocaleLanguageTranslation(e));
    if (present(e.example)) {
        if (t.full)
            t.fullExample = multiline(*e.example);
        else
            t.labelledExample = multiline(*e.example);
    }
    // Only a leading sense number goes, as in the details sheet.
    if (present(e.translation2))
        t.translation2 = QStringLiteral("2. ")
            + expression_texts::withoutSenseNumber(multiline(Globals::getLocaleLanguageTranslation2(e)), 2);
    if (present(e.example2))
        t.example2 = multiline(*e.example2);
    if (present(e.translation3))
        t.translation3 = QStringLiteral("3. ")
            + expression_texts::withoutSenseNumber(multiline(Globals::getLocaleLanguageTranslation3(e)), 3);
    // The last example keeps its line markers as typed.
    if (present(e.example3))
        t.example3 = withoutPalochka(*e.example3);
    return t;
}

QString proverbTranslation(const Proverb &proverb)
{
    return withoutPalochka(Globals::getLocaleProverbLanguageTranslation(proverb).value_or(QString()));
}

} // namespace daily_texts

DailyCard *DailyCard::fromDocument(const QVariantMap &data, QObject *parent)
{
    auto *card = new DailyCard(parent);
    try {
        if (data.contains(QStringLiteral("translation"))) {
            ExpressionPtr expression = Expression::fromJson(data);
            card->texts_ = daily_texts::expression(*expression);
            card->entry_ = new ExpressionEntry(expression, card);
            card->kind_ = Kind::Expression;
        } else {
            const ProverbPtr proverb = Proverb::fromJson(data);
            card->proverb_ = proverb->kic;
            card->proverbTranslation_ = daily_texts::proverbTranslation(*proverb);
            card->kind_ = Kind::Proverb;
        }
    } catch (const std::exception &e) {
        qCWarning(lcDaily).noquote() << "A card of the day cannot be read:" << e.what();
        card->kind_ = Kind::Unreadable;
    }
    return card;
}

DailyCards::DailyCards(QObject *parent)
    : QObject(parent)
{ }

void DailyCards::reload()
{
    const int generation = ++generation_;
    registration_.remove();
    const auto failed = [this, generation](const QString &why) {
        qCWarning(lcDaily).noquote() << "The cards of the day cannot be read:" << why;
        if (generation == generation_)
            show({}, true);
    };
    try {
        registration_
            = firebase::FirebaseFirestore::instance()
                  .collection(QStringLiteral("dailyNotifications"))
                  .addSnapshotListener(
                      this,
                      [this, generation](const firebase::QuerySnapshot &snapshot) {
                          if (generation != generation_)
                              return;
                          QList<QVariantMap> documents;
                          for (const firebase::DocumentSnapshot &doc : snapshot.docs())
                              documents.append(doc.data());
                          show(documents, false);
                      },
                      [failed](const firebase::FirebaseException &error) { failed(error.message()); });
    } catch (const std::exception &e) {
        failed(QString::fromUtf8(e.what()));
    }
}

void DailyCards::show(const QList<QVariantMap> &documents, bool failed)
{
    const QList<DailyCard *> old = cards_;
    cards_.clear();
    if (failed) {
        status_ = Status::Failed;
    } else {
        for (const QVariantMap &data : documents)
            cards_.append(DailyCard::fromDocument(data, this));
        status_ = Status::Loaded;
    }
    Q_EMIT changed();
    // The views of the old cards go with the change above; the cards themselves after it.
    for (DailyCard *card : old)
        card->deleteLater();
}

} // namespace norvind::app
