// RSA keys and RS256 signatures over OpenSSL 3.
#include "firebase/signing/rsa_signing_key.h"

#include "firebase/jwt.h"

#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace norvind::firebase {

namespace {

// BN_num_bytes gives the minimal length, so the bytes come out big-endian with no leading zeros.
// The BIGNUM belongs to the caller and is freed here; a key without the parameter throws.
QByteArray bnParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        throw std::runtime_error("the key is not an RSA key");
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
    BN_free(bn);
    return out;
}

// The header and the payload are both compact JSON in Base64url, which is the form signJwt signs.
QByteArray part(const QJsonObject &object)
{
    return jwt::base64UrlEncode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The key's ownership passes to the new object; a failed generation throws before any object
// exists.
std::unique_ptr<RsaSigningKey> RsaSigningKey::generate(int bits)
{
    EVP_PKEY *key = EVP_RSA_gen(unsigned(bits));
    if (!key)
        throw std::runtime_error("cannot make an RSA key");
    return std::unique_ptr<RsaSigningKey>(new RsaSigningKey(key));
}

// No passphrase callback is given, so an encrypted PEM yields no key. A key that is not RSA is
// freed and none is returned.
std::unique_ptr<RsaSigningKey> RsaSigningKey::fromPem(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key || EVP_PKEY_is_a(key, "RSA") != 1) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::unique_ptr<RsaSigningKey>(new RsaSigningKey(key));
}

// The object owns the key from here. If the numbers cannot be read, the key is freed before
// rethrowing, because the destructor never runs for an object whose constructor throws.
RsaSigningKey::RsaSigningKey(EVP_PKEY *key)
    : key_(key)
{
    try {
        modulus_ = bnParam(key, OSSL_PKEY_PARAM_RSA_N);
        exponent_ = bnParam(key, OSSL_PKEY_PARAM_RSA_E);
    } catch (...) {
        EVP_PKEY_free(key);
        throw;
    }
}

RsaSigningKey::~RsaSigningKey()
{
    EVP_PKEY_free(key_);
}

// Returns an empty array when writing fails. BIO_get_mem_data points into the BIO's own buffer, so
// the text is copied before BIO_free.
QByteArray RsaSigningKey::toPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, size);
    }
    BIO_free(bio);
    return pem;
}

int RsaSigningKey::bits() const
{
    return EVP_PKEY_get_bits(key_);
}

// The first EVP_DigestSign call, with a null buffer, gets the largest signature length; the second
// writes it and sets the real length, which the buffer is cut to. The context is freed before any
// throw.
QByteArray RsaSigningKey::signJwt(const QJsonObject &header, const QJsonObject &payload) const
{
    const QByteArray input = part(header) + '.' + part(payload);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    const auto *data = reinterpret_cast<const unsigned char *>(input.constData());
    bool signedInput = EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_) == 1
        && EVP_DigestSign(ctx, nullptr, &length, data, size_t(input.size())) == 1;
    if (signedInput) {
        signature.resize(qsizetype(length));
        signedInput = EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length, data,
                          size_t(input.size()))
            == 1;
        signature.resize(qsizetype(length));
    }
    EVP_MD_CTX_free(ctx);
    if (!signedInput || signature.isEmpty())
        throw std::runtime_error("signing a token failed");
    return input + '.' + jwt::base64UrlEncode(signature);
}

} // namespace norvind::firebase
