#include "plugins/translator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

namespace norvind::plugins {

WebTranslator::WebTranslator(QUrl host, int timeoutMs)
    : host_(std::move(host))
    , timeoutMs_(timeoutMs)
    , nam_(std::make_unique<QNetworkAccessManager>())
{ }

QUrl WebTranslator::requestUrl(const QString &text, const QString &from, const QString &to) const
{
    QUrl url = host_;
    url.setPath(QStringLiteral("/translate_a/single"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("gtx"));
    query.addQueryItem(QStringLiteral("sl"), from);
    query.addQueryItem(QStringLiteral("tl"), to);
    query.addQueryItem(QStringLiteral("dt"), QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("ie"), QStringLiteral("UTF-8"));
    query.addQueryItem(QStringLiteral("oe"), QStringLiteral("UTF-8"));
    // Encoded here so that "+", "&" and "=" in the text reach the service as text.
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url.setQuery(query);
    return url;
}

QString WebTranslator::parseAnswer(const QByteArray &body)
{
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        throw TranslationError("the translation service answered something that is not a JSON array");
    const QJsonValue segments = doc.array().at(0);
    if (!segments.isArray())
        throw TranslationError("the translation service answered no translated segments");
    QString out;
    for (const auto &segment : segments.toArray()) {
        const QJsonValue part = segment.toArray().at(0);
        if (part.isString())
            out += part.toString();
    }
    return out;
}

QCoro::Task<QString> WebTranslator::translate(QString text, QString from, QString to)
{
    QNetworkRequest request(requestUrl(text, from, to));
    request.setTransferTimeout(timeoutMs_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(nam_->get(request));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError)
        throw TranslationError(reply->errorString().toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        throw TranslationError(
            QStringLiteral("the translation service answered HTTP %1").arg(status).toStdString());
    co_return parseAnswer(reply->readAll());
}

} // namespace norvind::plugins
