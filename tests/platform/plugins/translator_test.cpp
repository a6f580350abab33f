// The web translation client against a loopback HTTP server: the request it sends, the answer it
// reads, and its failures.
#include <plugins/translator.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <optional>

using norvind::plugins::TranslationError;
using norvind::plugins::WebTranslator;

namespace {

// Answers every request with one canned HTTP response and keeps the request line's target.
class LoopbackServer : public QObject {
public:
    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray lastTarget;

    LoopbackServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffer_ += s->readAll();
                    if (!buffer_.contains("\r\n\r\n"))
                        return;
                    lastTarget = buffer_.split(' ').value(1);
                    buffer_.clear();
                    s->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

private:
    QTcpServer server_;
    QByteArray buffer_;
};

struct Outcome {
    std::optional<QString> text;
    QString error;
};

Outcome run(WebTranslator &t, const QString &text)
{
    Outcome out;
    bool done = false;
    [](WebTranslator &t, QString text, Outcome &out, bool &done) -> QCoro::Task<> {
        try {
            out.text = co_await t.translate(text, QStringLiteral("auto"), QStringLiteral("ru"));
        } catch (const TranslationError &e) {
            out.error = QString::fromUtf8(e.what());
        }
        done = true;
    }(t, text, out, done);
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 15000)
        QTest::qWait(5);
    return out;
}

} // namespace

class TranslatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsTheQueryAndReadsTheSegments()
    {
        LoopbackServer server;
        server.body = R"([[["молоко ","milk ",null,null,10],["и хлеб","and bread",null,null,10]],null,"en"])";
        WebTranslator t(server.url());
        const Outcome out = run(t, QStringLiteral("milk & bread+1"));
        QCOMPARE(out.error, QString());
        QCOMPARE(out.text.value_or(QString()), QStringLiteral("молоко и хлеб"));

        const QUrl target(QString::fromLatin1(server.lastTarget));
        QCOMPARE(target.path(), QStringLiteral("/translate_a/single"));
        const QUrlQuery query(target);
        QCOMPARE(query.queryItemValue(QStringLiteral("sl")), QStringLiteral("auto"));
        QCOMPARE(query.queryItemValue(QStringLiteral("tl")), QStringLiteral("ru"));
        QCOMPARE(
            query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("milk & bread+1"));
    }

    void failsOnARefusal()
    {
        LoopbackServer server;
        server.status = "429 Too Many Requests";
        server.body = "{}";
        WebTranslator t(server.url());
        const Outcome out = run(t, QStringLiteral("lait"));
        QVERIFY(!out.text);
        QVERIFY(!out.error.isEmpty());
    }

    void failsOnAnUnreadableAnswer()
    {
        LoopbackServer server;
        server.body = "not json";
        WebTranslator t(server.url());
        const Outcome out = run(t, QStringLiteral("lait"));
        QVERIFY(!out.text);
        QVERIFY(!out.error.isEmpty());
    }

    void failsWithoutAReachableHost()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        } // closed: nothing listens on the port any more
        WebTranslator t(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        const Outcome out = run(t, QStringLiteral("lait"));
        QVERIFY(!out.text);
        QVERIFY(!out.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TranslatorTest)
#include "translator_test.moc"
