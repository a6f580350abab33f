// The cards of the day: the documents of "dailyNotifications" followed from each showing, one card
// per document (an expression when it has a "translation", else a proverb), with the texts the
// cards show already cleaned.
#pragma once

#include "dictionnaries/ferhold_telvar/widgets/expression_entry.h"
#include "records/dictionary/expression.h"
#include "records/dictionary/proverb.h"

#include <firebase/firestore.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmllist.h>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

// What the expression card shows, in the interface language.
struct DailyExpressionTexts {
    QString word;
    // Both a second translation and an example: the card starts at the top and scrolls.
    bool full = false;
    // Neither a second translation nor an example: the content is centred.
    bool centred = false;
    QVariantList tags; // { kind: "syn" | "ant", text }
    QString translation; // "" for none
    // The example under its label, when there is an example and no second translation.
    QString labelledExample;
    // The example at the top left, when full.
    QString fullExample;
    QString translation2; // with its "2. "
    QString example2;
    QString translation3; // with its "3. "
    QString example3;
};

namespace daily_texts {
// Each palochka (capital and small) as the Latin "l", as the cards show it.
QString withoutPalochka(const QString &text);
// A multi-line text: each "/n" marker as an empty line, each palochka as "l".
QString multiline(const QString &text);
DailyExpressionTexts expression(const Expression &expression);
// The proverb's translation in the interface language, "" for none.
QString proverbTranslation(const Proverb &proverb);
} // namespace daily_texts

// One card of the day.
class DailyCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the cards of the day")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    // The expression, for its details sheet; null for the other kinds.
    Q_PROPERTY(norvind::app::ExpressionEntry *expression READ expression CONSTANT)
    Q_PROPERTY(QString word READ word CONSTANT)
    Q_PROPERTY(bool full READ full CONSTANT)
    Q_PROPERTY(bool centred READ centred CONSTANT)
    Q_PROPERTY(QVariantList tags READ tags CONSTANT)
    Q_PROPERTY(QString translation READ translation CONSTANT)
    Q_PROPERTY(QString labelledExample READ labelledExample CONSTANT)
    Q_PROPERTY(QString fullExample READ fullExample CONSTANT)
    Q_PROPERTY(QString translation2 READ translation2 CONSTANT)
    Q_PROPERTY(QString example2 READ example2 CONSTANT)
    Q_PROPERTY(QString translation3 READ translation3 CONSTANT)
    Q_PROPERTY(QString example3 READ example3 CONSTANT)
    // The proverb's text and translation.
    Q_PROPERTY(QString proverb READ proverb CONSTANT)
    Q_PROPERTY(QString proverbTranslation READ proverbTranslation CONSTANT)
public:
    // An expression, a proverb, or a document its record cannot read.
    enum class Kind { Expression, Proverb, Unreadable };
    Q_ENUM(Kind)

    // The card of one document's data.
    static DailyCard *fromDocument(const QVariantMap &data, QObject *parent);

    Kind kind() const { return kind_; }
    ExpressionEntry *expression() const { return entry_; }
    QString word() const { return texts_.word; }
    bool full() const { return texts_.full; }
    bool centred() const { return texts_.centred; }
    QVariantList tags() const { return texts_.tags; }
    QString translation() const { return texts_.translation; }
    QString labelledExample() const { return texts_.labelledExample; }
    QString fullExample() const { return texts_.fullExample; }
    QString translation2() const { return texts_.translation2; }
    QString example2() const { return texts_.example2; }
    QString translation3() const { return texts_.translation3; }
    QString example3() const { return texts_.example3; }
    QString proverb() const { return proverb_; }
    QString proverbTranslation() const { return proverbTranslation_; }

private:
    explicit DailyCard(QObject *parent)
        : QObject(parent)
    { }
    Kind kind_ = Kind::Unreadable;
    ExpressionEntry *entry_ = nullptr;
    DailyExpressionTexts texts_;
    QString proverb_;
    QString proverbTranslation_;
};

// The card area's state: the latest result of the collection's listener, kept shown until the next
// one arrives. Listened to rather than read once, so the day's documents show as soon as they are
// written (the first start of a day, when the backend chooses them after the hub has shown).
class DailyCards : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QQmlListProperty<norvind::app::DailyCard> cards READ cardList NOTIFY changed)
public:
    enum class Status { Loading, Failed, Loaded };
    Q_ENUM(Status)

    explicit DailyCards(QObject *parent = nullptr);

    Status status() const { return status_; }
    const QList<DailyCard *> &cards() const { return cards_; }
    QQmlListProperty<DailyCard> cardList() { return { this, &cards_ }; }

    // Listens to the collection anew (a fresh result); the answers of the former listener that come
    // late are dropped.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void changed();

private:
    void show(const QList<QVariantMap> &documents, bool failed);

    Status status_ = Status::Loading;
    QList<DailyCard *> cards_;
    int generation_ = 0;
    firebase::ListenerRegistration registration_;
};

} // namespace norvind::app
