// Machine translation: the client interface and its implementation over a public web endpoint that
// answers GET "/translate_a/single" with the translated segments as JSON arrays.
#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace norvind::plugins {

class TranslationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Translator {
public:
    virtual ~Translator() = default;
    // The text translated from `from` ("auto": detected) into `to`; throws TranslationError when the
    // service cannot be reached or refuses.
    virtual QCoro::Task<QString> translate(QString text, QString from, QString to) = 0;
};

class WebTranslator : public Translator {
public:
    // The public host the endpoint path belongs to.
    static constexpr const char *kDefaultHost = "https://translate.googleapis.com";

    // host: scheme, host and optional port, such as "http://127.0.0.1:8080".
    explicit WebTranslator(QUrl host, int timeoutMs = 10000);

    QUrl requestUrl(const QString &text, const QString &from, const QString &to) const;
    QCoro::Task<QString> translate(QString text, QString from, QString to) override;

    // The translated text of an answer body: the first element of every segment, joined.
    static QString parseAnswer(const QByteArray &body);

private:
    QUrl host_;
    int timeoutMs_;
    std::unique_ptr<QNetworkAccessManager> nam_;
};

} // namespace norvind::plugins
