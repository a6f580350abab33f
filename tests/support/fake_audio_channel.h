// An audio plug-in for the player's logic: it records every call, answers at once or holds the
// loads until told, fails the loads it is told to, and sends the events a test asks for.
#pragma once

#include <plugins/audio_player.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace norvind::testing {

class FakeAudioChannel : public QObject, public plugins::AudioChannel {
    Q_OBJECT
public:
    struct Call {
        QString method;
        QVariantMap arguments;
    };
    QList<Call> calls;
    // Sources ("url" argument) whose load fails.
    QStringList failingSources;
    // Loads wait for release() while true.
    bool holdLoads = false;
    // Every load is refused as the plug-in refuses it on a computer without a sound output device.
    bool noAudioDevice = false;

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        calls.append({ method, arguments });
        if (method == QLatin1String("setSourceUrl")) {
            if (holdLoads)
                co_await qCoro(this, &FakeAudioChannel::released);
            if (noAudioDevice)
                throw plugins::AudioPlayerException(
                    QStringLiteral("no-audio-device"), QStringLiteral("there is no sound output device"));
            if (failingSources.contains(arguments.value(QStringLiteral("url")).toString()))
                throw plugins::AudioPlayerException(
                    QStringLiteral("load-failed"), QStringLiteral("not audio"));
        }
        co_return QVariant();
    }
    void setEventHandler(const QString &playerId, EventHandler handler) override
    {
        if (handler)
            handlers_.insert(playerId, std::move(handler));
        else
            handlers_.remove(playerId);
    }

    void release()
    {
        holdLoads = false;
        Q_EMIT released();
    }
    // Sends an event to every player.
    void send(const QString &event, const QVariant &value = {})
    {
        for (const EventHandler &h : std::as_const(handlers_))
            h(event, value);
    }
    QStringList methods() const
    {
        QStringList out;
        for (const Call &c : calls)
            out << c.method;
        return out;
    }
    // The calls of one method.
    QList<QVariantMap> argumentsOf(const QString &method) const
    {
        QList<QVariantMap> out;
        for (const Call &c : calls)
            if (c.method == method)
                out << c.arguments;
        return out;
    }

Q_SIGNALS:
    void released();

private:
    QHash<QString, EventHandler> handlers_;
};

} // namespace norvind::testing
