// An HTTP server for tests on 127.0.0.1 (a port the system picks): it keeps every request and answers
// each with the reply its handler makes, or leaves it unanswered with its connection open.
#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvind::testing {

class HttpStub {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QUrl url; // as sent: path and query
        Headers headers;
        QByteArray body;
        // The header's value (names compared ignoring case), or empty.
        QByteArray header(const QByteArray &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Headers headers; // beyond the content type and length
    };

    using Handler = std::function<std::optional<Reply>(const Request &)>;

    // Throws std::runtime_error when it cannot listen.
    HttpStub();
    ~HttpStub();

    // "http://127.0.0.1:<port>"
    QUrl origin() const;
    // Whether the address is one of this stub's (its scheme, host and port).
    bool serves(const QUrl &url) const;
    // Every request from now on gets this reply.
    void reply(int status, QByteArray body);
    // Every request from now on gets what the handler makes of it; no reply keeps it waiting.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Every request from now on is accepted and never answered.
    void neverAnswer();
    const QList<Request> &requests() const { return requests_; }

private:
    QHttpServer server_;
    quint16 port_ = 0;
    Handler handler_;
    QList<Request> requests_;
    // Destroyed before the server: the unanswered requests' connections.
    std::vector<std::unique_ptr<QHttpServerResponder>> held_;
};

} // namespace norvind::testing
