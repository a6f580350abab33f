// The publishing side backend code uses: messages published to topics live in a store's reserved
// collection, which every running application (embedded services) or norvind-server follows live.
// A device that comes back within a day catches up on what it missed, at most the 50 newest.
#pragma once

#include "firebase/firestore.h"
#include "firebase/topic_message.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvind::firebase {

class WriteBatch;

// Backend side: publishes a message to a topic (written to the store; returns the message id).
// "invalid-argument" for an empty or malformed topic name.
QCoro::Task<QString> sendToTopic(const FirebaseFirestore &store, QString topic, RemoteMessage message);
// Backend side: adds the publication of a message to a batch of writes to the store (its admin
// side), so that the message goes out with the batch's other writes or not at all.
// "invalid-argument" for an empty or malformed topic name.
void addToTopic(
    WriteBatch &batch, const FirebaseFirestore &store, const QString &topic, const RemoteMessage &message);
// Follows the messages published to the store from now on, for as long as the receiver lives: each
// reaches onMessage once, oldest first, on the receiver's thread. A burst of more than a hundred
// messages between two looks of the store may lose its oldest.
void followPublishedMessages(
    const FirebaseFirestore &store, QObject *receiver, std::function<void(const RemoteMessage &)> onMessage);
// How long published messages are kept and how many a returning device catches up on.
constexpr qint64 kMessageLifetimeMs = qint64(24) * 3600 * 1000;
constexpr qsizetype kCatchUpMessages = 50;
// The messages published to the topics after since and within the last day: at most the
// kCatchUpMessages newest, oldest first.
QCoro::Task<QList<RemoteMessage>> recentMessages(
    FirebaseFirestore store, QStringList topics, QDateTime since);

} // namespace norvind::firebase
