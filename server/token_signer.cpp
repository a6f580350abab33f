// RS256 signing and checking with the server's key (OpenSSL 3).
#include "token_signer.h"

#include <firebase/jwt.h>
#include <firebase/signing/rsa_signing_key.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace norvind::server {

namespace {

// Writes a new key beside the file and links it into place, so the file appears whole or not at
// all; an instance that lost the race reads the winner's key.
void createKeyFile(const QString &file)
{
    // Reached only when the file is missing; the fresh key exists only as PEM in memory until it
    // is written below.
    const QByteArray pem = firebase::RsaSigningKey::generate(2048)->toPem();
    if (pem.isEmpty())
        throw std::runtime_error("cannot make a signing key");
    // A random hex suffix keeps instances starting together from writing the same side file, and
    // NewOnly makes open fail rather than reuse one left behind.
    const QString aside = file + QStringLiteral(".%1.tmp").arg(QRandomGenerator::system()->generate(), 0, 16);
    QFile out(aside);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(pem) != pem.size() || !out.flush()) {
        out.remove();
        throw std::runtime_error("cannot write the signing key file");
    }
    ::fsync(out.handle());
    out.close();
    // The contents are forced to disk before the name appears. link() refuses an existing target,
    // so of racing instances the first places its key and the others get EEXIST, which is
    // accepted: loadOrCreate then reads the winner's file.
    const int linked = ::link(QFile::encodeName(aside).constData(), QFile::encodeName(file).constData());
    // errno is taken at once, as the remove below may change it.
    const int error = errno;
    QFile::remove(aside);
    if (linked != 0 && error != EEXIST)
        throw std::runtime_error("cannot place the signing key file");
}

} // namespace

std::unique_ptr<TokenSigner> TokenSigner::loadOrCreate(const QString &file)
{
    if (!QFileInfo::exists(file))
        createKeyFile(file);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the signing key file");
    std::unique_ptr<firebase::RsaSigningKey> key = firebase::RsaSigningKey::fromPem(in.readAll());
    // A PEM that does not parse, or a key under 2048 bits, stops start-up instead of being used
    // for signing.
    if (!key || key->bits() < 2048)
        throw std::runtime_error("the signing key file holds no RSA private key of at least 2048 bits");
    return std::unique_ptr<TokenSigner>(new TokenSigner(std::move(key)));
}

TokenSigner::TokenSigner(std::unique_ptr<firebase::RsaSigningKey> key)
    : key_(std::move(key))
{
    // The first 20 hex digits of SHA-256 over modulus then exponent: the id stays the same as long
    // as the key does, and a new key gives a new id.
    keyId_ = QString::fromLatin1(
        QCryptographicHash::hash(key_->modulus() + key_->exponent(), QCryptographicHash::Sha256)
            .toHex()
            .left(20));
}

TokenSigner::~TokenSigner() = default;

QByteArray TokenSigner::sign(const QJsonObject &payload) const
{
    return key_->signJwt(
        { { QStringLiteral("alg"), QStringLiteral("RS256") },
            { QStringLiteral("typ"), QStringLiteral("JWT") }, { QStringLiteral("kid"), keyId_ } },
        payload);
}

std::optional<QJsonObject> TokenSigner::verify(const QByteArray &token) const
{
    const auto parsed = firebase::jwt::parse(token);
    // Algorithm and key id are checked before any signature work, so a token signed with another
    // key, including one since replaced in the file, fails here.
    if (!parsed || parsed->header.value(QStringLiteral("alg")).toString() != QLatin1String("RS256")
        || parsed->header.value(QStringLiteral("kid")).toString() != keyId_)
        return std::nullopt;
    if (!firebase::jwt::verifyRs256(
            parsed->signingInput, parsed->signature, key_->modulus(), key_->exponent()))
        return std::nullopt;
    return parsed->payload;
}

} // namespace norvind::server
