/*
 * Runs the local sign-in provider, a node script in tools/dev_idp under NORVIND_SOURCE_DIR, and
 * drives a scripted browser through its login. The constructor starts the script and takes the
 * issuer origin from its first line. browse() fetches an authorisation address, finds the login
 * form's action in the page and posts the e-mail to it, all through replies that finish later in
 * the event loop. Failures land in failure_; a later one overwrites an earlier one, and a success
 * never clears it.
 */
#include "support/dev_idp.h"

#include <QFile>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <stdexcept>

namespace norvind::testing {

namespace {
// An unset NORVIND_SOURCE_DIR gives "/tools/dev_idp", which missing() then reports as the package
// being absent.
QString folder()
{
    return qEnvironmentVariable("NORVIND_SOURCE_DIR") + QStringLiteral("/tools/dev_idp");
}
} // namespace

QString DevIdp::missing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()
        || !QFile::exists(folder() + QStringLiteral("/node_modules/oidc-provider/package.json")))
        return QStringLiteral(
            "node or the npm package oidc-provider is missing (tools/setup.sh installs them)");
    return {};
}

DevIdp::DevIdp()
{
    process_.setWorkingDirectory(folder());
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the script choose a free port; the real address comes back on its first line.
    process_.start(QStandardPaths::findExecutable(QStringLiteral("node")),
        { QStringLiteral("server.mjs"), QStringLiteral("--port"), QStringLiteral("0") });
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("the local sign-in provider did not start");
    // A provider that says nothing in time is reported below by the line it did not print.
    static_cast<void>(QTest::qWaitFor(
        [this] { return process_.canReadLine() || process_.state() != QProcess::Running; }, 60000));
    // Only one line is read; if the wait ran out with nothing printed, the line is empty and the
    // check below throws with an empty message.
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (!line.startsWith(QLatin1String("NORVIND_DEV_IDP_READY ")))
        throw std::runtime_error("the local sign-in provider said: " + line.toStdString());
    issuer_ = line.section(QLatin1Char(' '), 1);
}

DevIdp::~DevIdp()
{
    if (process_.state() == QProcess::Running) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
}

void DevIdp::browse(const QUrl &authorisation, const QString &email)
{
    // A browser of its own for each sign-in: the provider's session cookie of the last account would
    // otherwise make it ask to sign that account out first.
    browser_.setCookieJar(new QNetworkCookieJar(&browser_));
    QNetworkReply *r = browser_.get(QNetworkRequest(authorisation));
    connect(r, &QNetworkReply::finished, this, [this, r, email] {
        r->deleteLater();
        const QString html = QString::fromUtf8(r->readAll());
        // The action is a path on the provider, e.g. "/interaction/abc/login", so it is joined to
        // issuer_ below.
        const auto m
            = QRegularExpression(QStringLiteral("action=\"(/interaction/[^\"]+/login)\"")).match(html);
        if (!m.hasMatch()) {
            failure_ = QStringLiteral("no login form: ") + html.left(300);
            return;
        }
        QNetworkRequest post(QUrl(issuer_ + m.captured(1)));
        post.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Only the email field is posted, percent-encoded: "a+b@x" becomes "a%2Bb%40x".
        QNetworkReply *done = browser_.post(post, "email=" + QUrl::toPercentEncoding(email));
        connect(done, &QNetworkReply::finished, this, [this, done] {
            done->deleteLater();
            // Success is judged only by this text in the last page; anything else records the
            // reply's address and error.
            if (!done->readAll().contains("Signed in to"))
                failure_ = QStringLiteral("the program's page was not reached (stopped at %1): %2")
                               .arg(done->url().toString(), done->errorString());
        });
    });
}

} // namespace norvind::testing
