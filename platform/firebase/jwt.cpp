#include "firebase/jwt.h"

#include <QJsonDocument>
#include <QList>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace norvind::firebase::jwt {

namespace {

template <typename T, void (*Free)(T *)> struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

constexpr int kMinimumRsaBits = 2048;

PkeyPtr rsaPublicKey(const QByteArray &modulus, const QByteArray &exponent)
{
    BnPtr n(BN_bin2bn(
        reinterpret_cast<const unsigned char *>(modulus.constData()), int(modulus.size()), nullptr));
    BnPtr e(BN_bin2bn(
        reinterpret_cast<const unsigned char *>(exponent.constData()), int(exponent.size()), nullptr));
    if (!n || !e || BN_num_bits(n.get()) < kMinimumRsaBits || BN_is_zero(e.get()))
        return nullptr;
    ParamBldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;
    ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1)
        return nullptr;
    EVP_PKEY *raw = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return PkeyPtr(raw);
}

std::optional<QJsonObject> jsonObject(const QByteArray &part)
{
    const auto bytes = base64UrlDecode(part);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QByteArray bnParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        throw std::runtime_error("the key is not an RSA key");
    const BnPtr bn(raw);
    QByteArray out(BN_num_bytes(bn.get()), Qt::Uninitialized);
    BN_bn2bin(bn.get(), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

} // namespace

std::optional<QByteArray> base64UrlDecode(const QByteArray &text)
{
    const auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QByteArray base64UrlEncode(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<Token> parse(const QByteArray &compact)
{
    const QList<QByteArray> parts = compact.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    auto header = jsonObject(parts[0]);
    auto payload = jsonObject(parts[1]);
    auto signature = base64UrlDecode(parts[2]);
    if (!header || !payload || !signature)
        return std::nullopt;
    Token token;
    token.header = *header;
    token.payload = *payload;
    token.signingInput = parts[0] + '.' + parts[1];
    token.signature = *signature;
    return token;
}

bool verifyRs256(const QByteArray &signingInput, const QByteArray &signature, const QByteArray &modulus,
    const QByteArray &exponent)
{
    PkeyPtr key = rsaPublicKey(modulus, exponent);
    if (!key)
        return false;
    MdCtxPtr md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char *>(signingInput.constData()),
               size_t(signingInput.size()))
        == 1;
}

void RsaKey::Free::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

RsaKey::RsaKey(EVP_PKEY *key)
    : key_(key)
{ }

RsaKey RsaKey::generate(int bits)
{
    EVP_PKEY *key = EVP_RSA_gen(unsigned(qMax(bits, kMinimumRsaBits)));
    if (!key)
        throw std::runtime_error("cannot make an RSA key");
    return RsaKey(key);
}

std::optional<RsaKey> RsaKey::fromPem(const QByteArray &pem)
{
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    RsaKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key.key_ || EVP_PKEY_is_a(key.key_.get(), "RSA") != 1
        || EVP_PKEY_get_bits(key.key_.get()) < kMinimumRsaBits)
        return std::nullopt;
    return key;
}

QByteArray RsaKey::pem() const
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the RSA key");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

QByteArray RsaKey::modulus() const
{
    return bnParam(key_.get(), OSSL_PKEY_PARAM_RSA_N);
}

QByteArray RsaKey::exponent() const
{
    return bnParam(key_.get(), OSSL_PKEY_PARAM_RSA_E);
}

QByteArray RsaKey::sign(const QJsonObject &header, const QJsonObject &payload) const
{
    const QByteArray input = base64UrlEncode(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64UrlEncode(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const auto *data = reinterpret_cast<const unsigned char *>(input.constData());
    const MdCtxPtr md(EVP_MD_CTX_new());
    size_t length = 0;
    QByteArray signature;
    if (md && EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.get()) == 1
        && EVP_DigestSign(md.get(), nullptr, &length, data, size_t(input.size())) == 1) {
        signature.resize(qsizetype(length));
        if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, data,
                size_t(input.size()))
            != 1)
            length = 0;
        signature.resize(qsizetype(length));
    }
    if (signature.isEmpty())
        throw std::runtime_error("signing a token failed");
    return input + '.' + base64UrlEncode(signature);
}

} // namespace norvind::firebase::jwt
