// A callable function called over HTTP.
#include "firebase/remote/remote_functions.h"

#include "firebase/document_codec.h"

#include <QUrl>

namespace norvind::firebase {

// Region and name are percent-encoded so that neither can add path segments. For example, the name
// "a/b" becomes "a%2Fb".
QCoro::Task<HttpsCallableResult> callRemote(std::shared_ptr<RemoteConnection> connection, QString region,
    QString name, HttpsCallableOptions options, QVariant data)
{
    const QString path = QStringLiteral("/v1/functions/%1/%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(region)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(name)));
    QJsonObject body;
    // Without valid data, the body is an empty object with no "data" key.
    if (data.isValid())
        body.insert(QStringLiteral("data"), codec::toJson(data));
    // The callable's time-out bounds this post.
    QCoro::Task<QJsonObject> calling = connection->post(path, body, options.timeout);
    const QJsonObject answer = co_await calling;
    co_return HttpsCallableResult { codec::fromJson(answer.value(QStringLiteral("result"))) };
}

} // namespace norvind::firebase
