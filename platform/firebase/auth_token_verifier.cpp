#include "firebase/auth_token_verifier.h"

#include "firebase/jwt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace norvind::firebase {

namespace {

// An unknown key id may mean the issuer rotated its keys; fetch again, but not more often than this
// so that made-up key ids cannot make us hammer the issuer.
constexpr qint64 kUnknownKeyRefetchSeconds = 60;

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

std::optional<QDateTime> numericDate(const QJsonObject &payload, const QString &name)
{
    const QJsonValue v = payload.value(name);
    if (!v.isDouble())
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(qint64(v.toDouble()), Qt::UTC);
}

} // namespace

IdTokenError::IdTokenError(Reason reason, const QString &message)
    : std::runtime_error(message.toStdString())
    , reason_(reason)
{ }

IdTokenVerifier::IdTokenVerifier(IdTokenVerifierConfig config)
    : config_(std::move(config))
    , now_([] { return QDateTime::currentDateTimeUtc(); })
{ }

IdTokenVerifier::~IdTokenVerifier() = default;

QCoro::Task<> IdTokenVerifier::fetchKeys()
{
    QNetworkRequest request(config_.jwksUrl);
    request.setTransferTimeout(15000);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network_.get(request));
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get(), &QNetworkReply::finished);
        co_await finished;
    }
    lastFetch_ = now_();
    if (reply->error() != QNetworkReply::NoError)
        throw IdTokenError(IdTokenError::Reason::KeysUnavailable,
            QStringLiteral("The issuer's signing keys could not be fetched: %1").arg(reply->errorString()));
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    const QJsonArray list = doc.object().value(QStringLiteral("keys")).toArray();
    QHash<QString, Jwk> keys;
    for (const auto &entry : list) {
        const QJsonObject k = entry.toObject();
        const QString alg = k.value(QStringLiteral("alg")).toString(QStringLiteral("RS256"));
        const QString use = k.value(QStringLiteral("use")).toString(QStringLiteral("sig"));
        if (k.value(QStringLiteral("kty")).toString() != QLatin1String("RSA") || alg != QLatin1String("RS256")
            || use != QLatin1String("sig"))
            continue;
        const auto n = jwt::base64UrlDecode(k.value(QStringLiteral("n")).toString().toLatin1());
        const auto e = jwt::base64UrlDecode(k.value(QStringLiteral("e")).toString().toLatin1());
        const QString kid = k.value(QStringLiteral("kid")).toString();
        if (kid.isEmpty() || !n || !e || n->isEmpty() || e->isEmpty())
            continue;
        keys.insert(kid, Jwk { *n, *e });
    }
    if (keys.isEmpty())
        throw IdTokenError(IdTokenError::Reason::KeysUnavailable,
            QStringLiteral("The issuer published no usable signing key."));

    qint64 lifetime = config_.defaultKeysLifetime.count();
    static const QRegularExpression maxAge(QStringLiteral("max-age=(\\d+)"));
    const auto match = maxAge.match(QString::fromLatin1(reply->rawHeader("Cache-Control")));
    if (match.hasMatch())
        lifetime = match.captured(1).toLongLong();
    keys_ = std::move(keys);
    keysExpireAt_ = lastFetch_.addSecs(lifetime);
}

QCoro::Task<VerifiedIdToken> IdTokenVerifier::verify(QString idToken)
{
    using Reason = IdTokenError::Reason;
    const auto token = jwt::parse(idToken.toUtf8());
    if (!token)
        throw IdTokenError(Reason::Malformed, QStringLiteral("The ID token is not a well-formed JWT."));
    if (token->header.value(QStringLiteral("alg")).toString() != QLatin1String("RS256"))
        throw IdTokenError(Reason::Algorithm, QStringLiteral("The ID token is not signed with RS256."));
    const QString kid = token->header.value(QStringLiteral("kid")).toString();
    if (kid.isEmpty())
        throw IdTokenError(Reason::UnknownKey, QStringLiteral("The ID token names no signing key."));

    const QDateTime now = now_();
    const bool stale = keys_.isEmpty() || now >= keysExpireAt_;
    const bool mayRefetch = !lastFetch_.isValid() || lastFetch_.secsTo(now) >= kUnknownKeyRefetchSeconds;
    if (stale || (!keys_.contains(kid) && mayRefetch)) {
        auto fetching = fetchKeys();
        co_await fetching;
    }
    const auto key = keys_.constFind(kid);
    if (key == keys_.cend())
        throw IdTokenError(Reason::UnknownKey,
            QStringLiteral("The ID token is signed with a key the issuer does not publish."));
    if (!jwt::verifyRs256(token->signingInput, token->signature, key->modulus, key->exponent))
        throw IdTokenError(Reason::Signature, QStringLiteral("The ID token's signature is invalid."));

    const QJsonObject &p = token->payload;
    if (!config_.issuers.contains(p.value(QStringLiteral("iss")).toString()))
        throw IdTokenError(
            Reason::Issuer, QStringLiteral("The ID token comes from an issuer that is not accepted."));
    const QJsonValue aud = p.value(QStringLiteral("aud"));
    const bool audienceOk = !config_.audience.isEmpty()
        && (aud.toString() == config_.audience
            || (aud.isArray() && aud.toArray().contains(QJsonValue(config_.audience))));
    if (!audienceOk)
        throw IdTokenError(Reason::Audience, QStringLiteral("The ID token was issued to another client."));
    const auto exp = numericDate(p, QStringLiteral("exp"));
    const auto iat = numericDate(p, QStringLiteral("iat"));
    const qint64 skew = config_.clockSkew.count();
    if (!exp || !iat || now.addSecs(-skew) >= *exp)
        throw IdTokenError(Reason::Expired, QStringLiteral("The ID token has expired."));
    const auto nbf = numericDate(p, QStringLiteral("nbf"));
    if (now.addSecs(skew) < *iat || (nbf && now.addSecs(skew) < *nbf))
        throw IdTokenError(Reason::NotYetValid, QStringLiteral("The ID token is not valid yet."));
    const QString subject = p.value(QStringLiteral("sub")).toString();
    if (subject.isEmpty())
        throw IdTokenError(Reason::Subject, QStringLiteral("The ID token names no subject."));

    VerifiedIdToken out;
    out.subject = subject;
    out.email = p.value(QStringLiteral("email")).toString();
    const QJsonValue verified = p.value(QStringLiteral("email_verified"));
    out.emailVerified = verified.isBool() ? verified.toBool() : verified.toString() == QLatin1String("true");
    out.name = p.value(QStringLiteral("name")).toString();
    out.picture = p.value(QStringLiteral("picture")).toString();
    out.issuedAt = *iat;
    out.expiresAt = *exp;
    out.claims = p;
    co_return out;
}

} // namespace norvind::firebase
