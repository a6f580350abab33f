// Daily selection of an expression (table "ferhold_alarsh") and a proverb (table "kicanash"),
// written in the document layout the daily cards read, and announced on the "dailyAlar*" and
// "dailyKic*" topics. A reserved marker document per day, created in the transaction that writes
// the day's documents and their announcements, makes one process (of all the server's instances)
// the chooser.
#include "daily_notifications.h"

#include "community_triggers.h"
#include "logging.h"

#include <firebase/published_messages.h>
#include <firebase/write_batch.h>

#include <QDebug>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>

namespace norvind::backend::community {

namespace {

using firebase::FirebaseException;
using firebase::FirebaseFirestore;

// Expression columns copied into the daily document (the keys the expression card reads).
const char *const kExpressionKeys[] = { "word", "translation", "example", "synonym", "example2",
    "translation2", "translation3", "translation_fr", "translation_en", "translation_fr2", "translation_en2",
    "translation_fr3", "translation_en3", "antonym", "example3", "translation4", "example4" };

QVariant textOrNull(const QVariant &v)
{
    return v.typeId() == QMetaType::QString ? v : QVariant::fromValue(nullptr);
}

qint64 idOf(const QVariant &v)
{
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    return ok ? id : 1;
}

// One row of the table, chosen at random among those whose column is set.
QCoro::Task<supabase::Row> pickRow(
    supabase::SupabaseClient *dictionary, QString table, QString requiredColumn)
{
    supabase::TableQuery ids;
    ids.table = table;
    ids.columns = QStringList { QString::fromLatin1("id"), requiredColumn };
    QCoro::Task<supabase::Rows> listing = dictionary->select(ids);
    const supabase::Rows rows = co_await listing;
    QVariantList candidates;
    for (const supabase::Row &row : rows)
        if (row.value(requiredColumn).typeId() == QMetaType::QString
            && !row.value(requiredColumn).toString().isEmpty())
            candidates.append(row.value(QString::fromLatin1("id")));
    if (candidates.isEmpty())
        throw FirebaseException(
            QString::fromLatin1("not-found"), QString::fromLatin1("no row to choose from in ") + table);
    const QVariant id = candidates.at(QRandomGenerator::system()->bounded(qsizetype(candidates.size())));
    supabase::TableQuery one;
    one.table = table;
    one.in = supabase::TableQuery::InFilter { QString::fromLatin1("id"), QVariantList { id } };
    QCoro::Task<supabase::Rows> reading = dictionary->select(one);
    const supabase::Rows chosen = co_await reading;
    if (chosen.isEmpty())
        throw FirebaseException(
            QString::fromLatin1("not-found"), QString::fromLatin1("the chosen row is gone"));
    co_return chosen.first();
}

QVariantMap expressionDocument(const supabase::Row &row)
{
    QVariantMap doc;
    doc.insert(QString::fromLatin1("id"), idOf(row.value(QString::fromLatin1("id"))));
    for (const char *key : kExpressionKeys)
        doc.insert(QString::fromLatin1(key), textOrNull(row.value(QString::fromLatin1(key))));
    return doc;
}

QVariantMap proverbDocument(const supabase::Row &row)
{
    QVariantMap doc;
    doc.insert(QString::fromLatin1("id"), idOf(row.value(QString::fromLatin1("id"))));
    doc.insert(QString::fromLatin1("title"), textOrNull(row.value(QString::fromLatin1("kic"))));
    doc.insert(QString::fromLatin1("content"), textOrNull(row.value(QString::fromLatin1("translation_ru"))));
    doc.insert(
        QString::fromLatin1("translation_fr"), textOrNull(row.value(QString::fromLatin1("translation_fr"))));
    doc.insert(
        QString::fromLatin1("translation_en"), textOrNull(row.value(QString::fromLatin1("translation_en"))));
    return doc;
}

firebase::RemoteMessage announcement(const QString &title, const QVariant &body, const QString &kind)
{
    firebase::RemoteMessage message;
    message.data.insert(QString::fromLatin1("type"), kind);
    message.notification = notificationOf(title, body.toString());
    return message;
}

} // namespace

QCoro::Task<bool> chooseDailyNotifications(
    FirebaseFirestore store, supabase::SupabaseClient *dictionary, QDate day)
{
    const FirebaseFirestore admin = store.admin();
    const firebase::DocumentReference marker
        = admin.doc(QString::fromLatin1("__backend__/daily-") + day.toString(Qt::ISODate));
    QCoro::Task<firebase::DocumentSnapshot> check = marker.get();
    const firebase::DocumentSnapshot existing = co_await check;
    if (existing.exists() || !dictionary)
        co_return false;

    // Read first, claim the day after: a failed read leaves the day open for the next look.
    QCoro::Task<supabase::Row> expressionRead
        = pickRow(dictionary, QString::fromLatin1("ferhold_alarsh"), QString::fromLatin1("translation"));
    const supabase::Row expression = co_await expressionRead;
    QCoro::Task<supabase::Row> proverbRead
        = pickRow(dictionary, QString::fromLatin1("kicanash"), QString::fromLatin1("kic"));
    const supabase::Row proverb = co_await proverbRead;

    // The day's marker, its two documents and their six announcements in one transaction: the one
    // process whose marker is created writes the cards and sends the day's messages; every other one
    // (another instance, at the same moment) finds the marker there and writes nothing. A failure,
    // or a process killed at any moment, leaves neither the marker nor half a day.
    const QVariantMap expressionDoc = expressionDocument(expression);
    const QVariantMap proverbDoc = proverbDocument(proverb);
    QVariantMap claim;
    claim.insert(QString::fromLatin1("chosenAt"), firebase::FieldValue::serverTimestamp());
    firebase::WriteBatch batch(admin);
    batch.create(marker, claim)
        .set(admin.doc(QString::fromLatin1("dailyNotifications/expression")), expressionDoc)
        .set(admin.doc(QString::fromLatin1("dailyNotifications/proverb")), proverbDoc);
    const QString expressionWord = expressionDoc.value(QString::fromLatin1("word")).toString();
    const QString proverbTitle = proverbDoc.value(QString::fromLatin1("title")).toString();
    const QString expressionType = QString::fromLatin1("expression");
    const QString proverbType = QString::fromLatin1("proverb");
    const struct {
        const char *topic;
        const QString &title;
        QVariant body;
        const QString &kind;
    } announcements[] = {
        { "dailyAlar", expressionWord, expressionDoc.value(QString::fromLatin1("translation")),
            expressionType },
        { "dailyAlarEn", expressionWord, expressionDoc.value(QString::fromLatin1("translation_en")),
            expressionType },
        { "dailyAlarFr", expressionWord, expressionDoc.value(QString::fromLatin1("translation_fr")),
            expressionType },
        { "dailyKic", proverbTitle, proverbDoc.value(QString::fromLatin1("content")), proverbType },
        { "dailyKicEn", proverbTitle, proverbDoc.value(QString::fromLatin1("translation_en")), proverbType },
        { "dailyKicFr", proverbTitle, proverbDoc.value(QString::fromLatin1("translation_fr")), proverbType },
    };
    for (const auto &a : announcements)
        firebase::addToTopic(
            batch, admin, QString::fromLatin1(a.topic), announcement(a.title, a.body, a.kind));
    try {
        QCoro::Task<void> commit = batch.commit();
        co_await commit;
    } catch (const FirebaseException &error) {
        if (error.code() == QLatin1String("already-exists"))
            co_return false; // another process chose the day meanwhile
        throw;
    }
    co_return true;
}

namespace {

struct DailyState {
    FirebaseFirestore store;
    std::function<supabase::SupabaseClient *()> dictionary;
    QTimer timer;
    bool running = false;
};

QCoro::Task<void> look(DailyState *state)
{
    if (state->running)
        co_return;
    state->running = true;
    try {
        supabase::SupabaseClient *client = state->dictionary ? state->dictionary() : nullptr;
        QCoro::Task<bool> choose = chooseDailyNotifications(state->store, client, QDate::currentDate());
        co_await choose;
    } catch (const std::exception &error) {
        qCWarning(lcCommunity) << "daily notifications: the choice failed and is tried again later:"
                               << error.what();
    }
    state->running = false;
}

} // namespace

void startDailyNotifications(
    const FirebaseFirestore &store, std::function<supabase::SupabaseClient *()> dictionary)
{
    // Kept until exit, like a hosted scheduled function.
    static std::unique_ptr<DailyState> state;
    state = std::make_unique<DailyState>();
    state->store = store;
    state->dictionary = std::move(dictionary);
    DailyState *raw = state.get();
    state->timer.setInterval(std::chrono::hours(1));
    QObject::connect(&state->timer, &QTimer::timeout, &state->timer, [raw] { look(raw); });
    state->timer.start();
    QTimer::singleShot(std::chrono::seconds(2), &state->timer, [raw] { look(raw); });
}

} // namespace norvind::backend::community
