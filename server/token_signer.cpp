// RS256 signing and checking with the server's key (OpenSSL 3).
#include "token_signer.h"

#include <firebase/jwt.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace norvind::server {

namespace {

QByteArray bnParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        throw std::runtime_error("the signing key is not an RSA key");
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
    BN_free(bn);
    return out;
}

EVP_PKEY *readKey(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

QByteArray writeKey(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, size);
    }
    BIO_free(bio);
    return pem;
}

// Writes a new key beside the file and links it into place, so the file appears whole or not at
// all; an instance that lost the race reads the winner's key.
void createKeyFile(const QString &file)
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    if (!key)
        throw std::runtime_error("cannot make a signing key");
    const QByteArray pem = writeKey(key);
    EVP_PKEY_free(key);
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
    const int linked = ::link(QFile::encodeName(aside).constData(), QFile::encodeName(file).constData());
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
    EVP_PKEY *key = readKey(in.readAll());
    if (!key || EVP_PKEY_is_a(key, "RSA") != 1 || EVP_PKEY_get_bits(key) < 2048) {
        EVP_PKEY_free(key);
        throw std::runtime_error("the signing key file holds no RSA private key of at least 2048 bits");
    }
    return std::unique_ptr<TokenSigner>(new TokenSigner(key));
}

TokenSigner::TokenSigner(EVP_PKEY *key)
    : key_(key)
    , modulus_(bnParam(key, OSSL_PKEY_PARAM_RSA_N))
    , exponent_(bnParam(key, OSSL_PKEY_PARAM_RSA_E))
{
    keyId_ = QString::fromLatin1(
        QCryptographicHash::hash(modulus_ + exponent_, QCryptographicHash::Sha256).toHex().left(20));
}

TokenSigner::~TokenSigner()
{
    EVP_PKEY_free(key_);
}

QByteArray TokenSigner::sign(const QJsonObject &payload) const
{
    const QJsonObject header { { QStringLiteral("alg"), QStringLiteral("RS256") },
        { QStringLiteral("typ"), QStringLiteral("JWT") }, { QStringLiteral("kid"), keyId_ } };
    const QByteArray input
        = firebase::jwt::base64UrlEncode(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + firebase::jwt::base64UrlEncode(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    const auto *data = reinterpret_cast<const unsigned char *>(input.constData());
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_) == 1
        && EVP_DigestSign(ctx, nullptr, &length, data, size_t(input.size())) == 1) {
        signature.resize(qsizetype(length));
        if (EVP_DigestSign(
                ctx, reinterpret_cast<unsigned char *>(signature.data()), &length, data, size_t(input.size()))
            != 1)
            signature.clear();
        signature.resize(qsizetype(length));
    }
    EVP_MD_CTX_free(ctx);
    if (signature.isEmpty())
        throw std::runtime_error("signing a token failed");
    return input + '.' + firebase::jwt::base64UrlEncode(signature);
}

std::optional<QJsonObject> TokenSigner::verify(const QByteArray &token) const
{
    const auto parsed = firebase::jwt::parse(token);
    if (!parsed || parsed->header.value(QStringLiteral("alg")).toString() != QLatin1String("RS256")
        || parsed->header.value(QStringLiteral("kid")).toString() != keyId_)
        return std::nullopt;
    if (!firebase::jwt::verifyRs256(parsed->signingInput, parsed->signature, modulus_, exponent_))
        return std::nullopt;
    return parsed->payload;
}

} // namespace norvind::server
