// Desktop Google sign-in against a scripted browser and a fake token endpoint on loopback: the
// authorisation address, the redirect's outcomes, the token exchange and every failure message.
#include "authentication/google_desktop_sign_in.h"

#include <plugins/launcher.h>

#include <support/http_stub.h>
#include <support/wait_task.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using namespace norvind;
using app::GoogleDesktopSignIn;
using testing::HttpStub;
using testing::wait;

namespace {

// A browser that, once asked to open the authorisation address, requests the redirect address with
// a query made from the address's "state" (or does nothing when the query is null).
struct ScriptedBrowser {
    QUrl opened;
    QByteArray page;
    QNetworkAccessManager nam;
    bool opens = true;
    std::function<QByteArray(const QString &state)> query;
    void install()
    {
        plugins::UrlLauncher::setOpener([this](const QUrl &url) {
            opened = url;
            if (!opens || !query)
                return opens;
            const QUrlQuery q(url);
            const QByteArray target = query(q.queryItemValue("state", QUrl::FullyDecoded));
            QNetworkReply *r = nam.get(
                QNetworkRequest(QUrl(q.queryItemValue("redirect_uri", QUrl::FullyDecoded) + target)));
            QObject::connect(r, &QNetworkReply::finished, r, [this, r] {
                page = r->readAll();
                r->deleteLater();
            });
            return true;
        });
    }
    ~ScriptedBrowser() { plugins::UrlLauncher::setOpener({}); }
};

const QString kTimedOut = QStringLiteral("Sign-in timed out. Please try again.");

struct Outcome {
    QString token;
    QString error;
    bool timeout = false;
};

Outcome run(GoogleDesktopSignIn &signIn)
{
    Outcome out;
    try {
        out.token = wait(signIn.signIn());
    } catch (const app::SignInTimeoutError &e) {
        out.timeout = true;
        out.error = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

QMap<QString, QString> formOf(const QByteArray &body, QStringList *order)
{
    QMap<QString, QString> m;
    for (const QByteArray &pair : body.split('&')) {
        const QString k = QString::fromLatin1(pair.left(pair.indexOf('=')));
        order->append(k);
        m[k] = QUrl::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
    }
    return m;
}

} // namespace

class GoogleDesktopSignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void verifierAndChallenge()
    {
        const QString v = GoogleDesktopSignIn::generateCodeVerifier();
        QCOMPARE(v.size(), 43);
        QVERIFY(!v.contains('=') && !v.contains('+') && !v.contains('/'));
        QVERIFY(v != GoogleDesktopSignIn::generateCodeVerifier());
        // The example of RFC 7636, appendix B.
        QCOMPARE(GoogleDesktopSignIn::generateCodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            QString("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void resultPage()
    {
        const QString ok = QString::fromUtf8(GoogleDesktopSignIn::resultPage(std::nullopt));
        QVERIFY(ok.startsWith("<!DOCTYPE html>"));
        QVERIFY(ok.contains("<title>Signed in to Норвинд</title>"));
        QVERIFY(ok.contains("<h1>Signed in to Норвинд</h1>"));
        QVERIFY(ok.contains("<p>You can close this window and return to the app.</p>"));
        QVERIFY(ok.contains("#222224") && ok.contains("420px") && ok.contains("32px"));
        const QString bad = QString::fromUtf8(GoogleDesktopSignIn::resultPage(QString("a<b & \"c\" 'd'>")));
        QVERIFY(bad.contains("<h1>Sign-in failed</h1>"));
        QVERIFY(bad.contains("<p>Error: a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;. You can close this "
                             "window and try again.</p>"));
    }

    void authorizationAddress()
    {
        ScriptedBrowser browser;
        browser.opens = false;
        browser.install();
        GoogleDesktopSignIn s("client-1", std::nullopt,
            app::GoogleOAuthEndpoints::fromOrigins("http://127.0.0.1:9", "http://127.0.0.1:9"));
        const Outcome o = run(s);
        QCOMPARE(o.error, QString("Could not open browser for Google sign-in."));
        QCOMPARE(browser.opened.path(), QString("/o/oauth2/v2/auth"));
        QStringList keys;
        const QUrlQuery q(browser.opened);
        for (const auto &[k, v] : q.queryItems())
            keys << k;
        QCOMPARE(keys,
            (QStringList { "client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                "code_challenge_method", "access_type", "prompt", "state" }));
        QCOMPARE(q.queryItemValue("client_id"), QString("client-1"));
        QVERIFY(QRegularExpression("^http://127\\.0\\.0\\.1:\\d+$")
                    .match(q.queryItemValue("redirect_uri", QUrl::FullyDecoded))
                    .hasMatch());
        QCOMPARE(q.queryItemValue("scope", QUrl::FullyDecoded), QString("openid email profile"));
        QCOMPARE(q.queryItemValue("code_challenge_method"), QString("S256"));
        QCOMPARE(q.queryItemValue("code_challenge").size(), 43);
        QCOMPARE(q.queryItemValue("access_type"), QString("offline"));
        QCOMPARE(q.queryItemValue("prompt"), QString("select_account"));
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("redirect"); // "%S" stands for the state sent; "-" for no request
        QTest::addColumn<int>("status"); // the token endpoint's; 0: it accepts and never answers
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // "" for success
        QTest::addColumn<QString>("page"); // expected heading; "" when no page is expected
        const QByteArray token = R"({"id_token":"header.payload.signature"})";
        QTest::newRow("success") << "/?code=c1&state=%S" << 200 << token << ""
                                 << "Signed in to Норвинд";
        QTest::newRow("time-out") << "-" << 200 << token << kTimedOut << "";
        QTest::newRow("silent token endpoint")
            << "/?code=c1&state=%S" << 0 << token << kTimedOut << "Signed in to Норвинд";
        QTest::newRow("error") << "/?error=access_denied&state=%S" << 200 << token
                               << "Google returned error: access_denied"
                               << "Sign-in failed";
        QTest::newRow("error and code")
            << "/?code=c1&error=x%3Cy&state=%S" << 200 << token << "Google returned error: x<y"
            << "Sign-in failed";
        QTest::newRow("no query") << "/favicon.ico" << 200 << token << "No authorization code received."
                                  << "Signed in to Норвинд";
        QTest::newRow("token status 400")
            << "/?code=c1&state=%S" << 400 << QByteArray(R"({"error":"invalid_grant"})")
            << R"(Token exchange failed (400): {"error":"invalid_grant"})"
            << "Signed in to Норвинд";
        QTest::newRow("no id_token") << "/?code=c1&state=%S" << 200 << QByteArray(R"({"access_token":"a"})")
                                     << "No id_token in token response."
                                     << "Signed in to Норвинд";
        QTest::newRow("empty id_token") << "/?code=c1&state=%S" << 200 << QByteArray(R"({"id_token":""})")
                                        << "No id_token in token response."
                                        << "Signed in to Норвинд";
        QTest::newRow("foreign state") << "/?code=c1&state=other" << 200 << token
                                       << "The sign-in response does not belong to this sign-in."
                                       << "Sign-in failed";
    }
    void outcomes()
    {
        QFETCH(QString, redirect);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, page);
        HttpStub endpoint;
        if (status == 0)
            endpoint.neverAnswer();
        else
            endpoint.reply(status, body);
        ScriptedBrowser browser;
        if (redirect != "-")
            browser.query = [redirect](const QString &state) {
                return QString(redirect).replace("%S", state).toUtf8();
            };
        browser.install();
        GoogleDesktopSignIn s("client-1", QString(),
            app::GoogleOAuthEndpoints::fromOrigins("http://127.0.0.1:9", endpoint.origin().toString()));
        // A short bound where the sign-in is to run out of time, a generous one elsewhere.
        const bool timesOut = error == kTimedOut;
        s.setTimeLimit(timesOut ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(60000));
        const Outcome o = run(s);
        QCOMPARE(o.error, error);
        QCOMPARE(o.timeout, timesOut);
        if (status == 0) // the bound ran out at the exchange, not before it
            QCOMPARE(endpoint.requests().size(), 1);
        if (error.isEmpty())
            QCOMPARE(o.token, QString("header.payload.signature"));
        if (!page.isEmpty()) {
            QTRY_VERIFY(!browser.page.isEmpty());
            QVERIFY2(
                QString::fromUtf8(browser.page).contains("<h1>" + page + "</h1>"), browser.page.constData());
        }
    }

    void tokenRequest_data()
    {
        QTest::addColumn<QString>("secret"); // "-" for none
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("no secret") << "-"
                                   << QStringList { "client_id", "code", "code_verifier", "grant_type",
                                          "redirect_uri" };
        QTest::newRow("empty secret")
            << "" << QStringList { "client_id", "code", "code_verifier", "grant_type", "redirect_uri" };
        QTest::newRow("secret") << "s&t"
                                << QStringList { "client_id", "client_secret", "code", "code_verifier",
                                       "grant_type", "redirect_uri" };
    }
    void tokenRequest()
    {
        QFETCH(QString, secret);
        QFETCH(QStringList, fields);
        HttpStub endpoint;
        endpoint.reply(200, R"({"id_token":"header.payload.signature"})");
        ScriptedBrowser browser;
        browser.query = [](const QString &state) { return ("/?code=a%2Bb&state=" + state).toUtf8(); };
        browser.install();
        GoogleDesktopSignIn s("client-1", secret == "-" ? std::nullopt : std::optional<QString>(secret),
            app::GoogleOAuthEndpoints::fromOrigins("http://127.0.0.1:9", endpoint.origin().toString()));
        const Outcome o = run(s);
        QCOMPARE(o.error, QString());
        QCOMPARE(endpoint.requests().size(), 1);
        const HttpStub::Request &request = endpoint.requests().first();
        QCOMPARE(request.url.path(), QString("/token"));
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QStringList order;
        const auto form = formOf(request.body, &order);
        QCOMPARE(order, fields);
        QCOMPARE(form["client_id"], QString("client-1"));
        if (fields.contains("client_secret"))
            QCOMPARE(form["client_secret"], secret);
        QCOMPARE(form["code"], QString("a+b"));
        QCOMPARE(form["grant_type"], QString("authorization_code"));
        const QUrlQuery auth(browser.opened);
        QCOMPARE(form["redirect_uri"], auth.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QCOMPARE(GoogleDesktopSignIn::generateCodeChallenge(form["code_verifier"]),
            auth.queryItemValue("code_challenge"));
    }
};

QTEST_MAIN(GoogleDesktopSignInTest)
#include "google_desktop_sign_in_test.moc"
