// The web translation client against a loopback HTTP server: the request it sends, the answer it
// reads, and its failures.
#include <plugins/translator.h>

#include <support/http_stub.h>
#include <support/wait_task.h>

#include <QTest>
#include <QUrlQuery>

#include <optional>

using norvind::plugins::TranslationError;
using norvind::plugins::WebTranslator;
using norvind::testing::HttpStub;
using norvind::testing::wait;

namespace {

// Carries one run's result: the text is set only when translate returned, and the error only when
// it threw TranslationError, so each test checks both sides.
struct Outcome {
    std::optional<QString> text;
    QString error;
};

// Translates from "auto" to "ru" and waits for the answer. A TranslationError becomes the error
// string; any other exception passes through and fails the test.
Outcome run(WebTranslator &t, const QString &text)
{
    Outcome out;
    try {
        out.text = wait(t.translate(text, QStringLiteral("auto"), QStringLiteral("ru")));
    } catch (const TranslationError &e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

} // namespace

class TranslatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsTheQueryAndReadsTheSegments()
    {
        HttpStub server;
        // The first element of the answer lists segments, and the first entry of each is the
        // translated part: "молоко " and "и хлеб" joined give the expected "молоко и хлеб".
        server.reply(
            200, R"([[["молоко ","milk ",null,null,10],["и хлеб","and bread",null,null,10]],null,"en"])");
        WebTranslator t(server.origin());
        // The "&" and "+" in the text show that the query keeps them as data rather than as
        // separators or encoded spaces.
        const Outcome out = run(t, QStringLiteral("milk & bread+1"));
        QCOMPARE(out.error, QString());
        QCOMPARE(out.text.value_or(QString()), QStringLiteral("молоко и хлеб"));

        QCOMPARE(server.requests().size(), 1);
        const QUrl target = server.requests().first().url;
        QCOMPARE(target.path(), QStringLiteral("/translate_a/single"));
        const QUrlQuery query(target);
        QCOMPARE(query.queryItemValue(QStringLiteral("sl")), QStringLiteral("auto"));
        QCOMPARE(query.queryItemValue(QStringLiteral("tl")), QStringLiteral("ru"));
        // Comparing the fully decoded "q" value with the input proves the text reached the server
        // unchanged.
        QCOMPARE(
            query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("milk & bread+1"));
    }

    void failsOnARefusal()
    {
        HttpStub server;
        // The status 429 comes with a well-formed JSON body, so the refusal alone has to cause the
        // failure.
        server.reply(429, "{}");
        WebTranslator t(server.origin());
        const Outcome out = run(t, QStringLiteral("lait"));
        QVERIFY(!out.text);
        QVERIFY(!out.error.isEmpty());
    }

    void failsOnAnUnreadableAnswer()
    {
        HttpStub server;
        // Here the status is 200 but the body cannot be parsed, so the failure comes from reading
        // the answer.
        server.reply(200, "not json");
        WebTranslator t(server.origin());
        const Outcome out = run(t, QStringLiteral("lait"));
        QVERIFY(!out.text);
        QVERIFY(!out.error.isEmpty());
    }

    void failsWithoutAReachableHost()
    {
        QUrl origin;
        {
            // The stub lives only inside this block. Its origin is kept, but nothing serves that
            // port once the block ends.
            HttpStub closed;
            origin = closed.origin();
        } // closed: nothing listens on the port any more
        WebTranslator t(origin);
        const Outcome out = run(t, QStringLiteral("lait"));
        QVERIFY(!out.text);
        QVERIFY(!out.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TranslatorTest)
#include "translator_test.moc"
