// One HTTP/1.1 request as the transport hands it to the routes, and the answer a route gives back.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <memory>

namespace norvind::server {

struct HttpRequest {
    QByteArray method; // as sent: "GET", "POST", ...
    int version = 11; // HTTP/1.1: 11, HTTP/1.0: 10
    QString path; // decoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The client's address: the peer's, or the one a trusted proxy names (X-Forwarded-For).
    QString client;
    // Set once the client's connection has closed.
    std::shared_ptr<const std::atomic<bool>> gone;

    // The first value of the header (names compare case-insensitively), or empty.
    QByteArray header(const char *name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    // Every value of the header, one per line it occurs on.
    QByteArrayList headerLines(const char *name) const
    {
        QByteArrayList values;
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                values.append(value);
        return values;
    }
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // A body read from a device instead (a stored object): streamLength bytes from its current
    // position, sent as the client takes them.
    std::shared_ptr<QIODevice> stream;
    qint64 streamLength = 0;
};

} // namespace norvind::server
