/*
 * Splits compact JWS tokens, decodes Base64url and checks RS256 signatures with OpenSSL's
 * libcrypto, which it opens with dlopen at the first check rather than linking. The first call to
 * crypto() looks up every needed function once; each later check reuses that table, or fails at
 * once if the lookup failed. rsaPublicKey turns a JWK modulus and exponent into a key, and
 * verifyRs256 checks the signature over the signing input that parse kept.
 */
#include "firebase/jwt.h"

#include "firebase/logging.h"

#include <QDebug>
#include <QJsonDocument>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/param_build.h>

#include <dlfcn.h>
#include <memory>
#include <type_traits>

namespace norvind::firebase::jwt {

namespace {

// OpenSSL's libcrypto is loaded with the first signature check, not linked: linked, it would be
// loaded and relocated (about 1.4 MiB) at every start of the program, which checks a signature only
// when someone signs in. Each function keeps the type its header gives it.
struct Crypto {
    decltype(&::BN_bin2bn) BN_bin2bn = nullptr;
    decltype(&::BN_num_bits) BN_num_bits = nullptr;
    decltype(&::BN_is_zero) BN_is_zero = nullptr;
    decltype(&::BN_free) BN_free = nullptr;
    decltype(&::OSSL_PARAM_BLD_new) OSSL_PARAM_BLD_new = nullptr;
    decltype(&::OSSL_PARAM_BLD_push_BN) OSSL_PARAM_BLD_push_BN = nullptr;
    decltype(&::OSSL_PARAM_BLD_to_param) OSSL_PARAM_BLD_to_param = nullptr;
    decltype(&::OSSL_PARAM_BLD_free) OSSL_PARAM_BLD_free = nullptr;
    decltype(&::OSSL_PARAM_free) OSSL_PARAM_free = nullptr;
    decltype(&::EVP_PKEY_CTX_new_from_name) EVP_PKEY_CTX_new_from_name = nullptr;
    decltype(&::EVP_PKEY_CTX_free) EVP_PKEY_CTX_free = nullptr;
    decltype(&::EVP_PKEY_fromdata_init) EVP_PKEY_fromdata_init = nullptr;
    decltype(&::EVP_PKEY_fromdata) EVP_PKEY_fromdata = nullptr;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_sha256) EVP_sha256 = nullptr;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify = nullptr;
};

// The library's functions, or null (said once in the log) when it or one of them cannot be had:
// then no signature is valid.
const Crypto *crypto()
{
    static const std::optional<Crypto> loaded = []() -> std::optional<Crypto> {
        // OPENSSL_VERSION_MAJOR 3, for example, gives "libcrypto.so.3", the major version these
        // headers were built for.
        const char *name = "libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR);
        // RTLD_NOW resolves every symbol at load time, so a broken library fails here; RTLD_LOCAL
        // keeps its symbols out of the global namespace.
        void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qCWarning(lcFirebase).noquote()
                << "Signatures cannot be checked:" << QString::fromLocal8Bit(dlerror());
            return std::nullopt;
        }
        Crypto functions;
        bool complete = true;
        // Stores each symbol as the exact pointer type of its member; a missing one is logged but
        // binding goes on, so every missing symbol is named before the whole set is refused.
        const auto bind = [&](auto &function, const char *symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
            if (!function) {
                qCWarning(lcFirebase) << "Signatures cannot be checked:" << name << "lacks" << symbol;
                complete = false;
            }
        };
        bind(functions.BN_bin2bn, "BN_bin2bn");
        bind(functions.BN_num_bits, "BN_num_bits");
        bind(functions.BN_is_zero, "BN_is_zero");
        bind(functions.BN_free, "BN_free");
        bind(functions.OSSL_PARAM_BLD_new, "OSSL_PARAM_BLD_new");
        bind(functions.OSSL_PARAM_BLD_push_BN, "OSSL_PARAM_BLD_push_BN");
        bind(functions.OSSL_PARAM_BLD_to_param, "OSSL_PARAM_BLD_to_param");
        bind(functions.OSSL_PARAM_BLD_free, "OSSL_PARAM_BLD_free");
        bind(functions.OSSL_PARAM_free, "OSSL_PARAM_free");
        bind(functions.EVP_PKEY_CTX_new_from_name, "EVP_PKEY_CTX_new_from_name");
        bind(functions.EVP_PKEY_CTX_free, "EVP_PKEY_CTX_free");
        bind(functions.EVP_PKEY_fromdata_init, "EVP_PKEY_fromdata_init");
        bind(functions.EVP_PKEY_fromdata, "EVP_PKEY_fromdata");
        bind(functions.EVP_PKEY_free, "EVP_PKEY_free");
        bind(functions.EVP_MD_CTX_new, "EVP_MD_CTX_new");
        bind(functions.EVP_MD_CTX_free, "EVP_MD_CTX_free");
        bind(functions.EVP_sha256, "EVP_sha256");
        bind(functions.EVP_DigestVerifyInit, "EVP_DigestVerifyInit");
        bind(functions.EVP_DigestVerify, "EVP_DigestVerify");
        if (!complete)
            return std::nullopt;
        return functions;
    }();
    // The static is built once, also on failure, so the warning appears once and dlopen is not
    // retried.
    return loaded ? &*loaded : nullptr;
}

// Frees with the loaded library's function: an object exists only once the library is in.
template <typename T, auto Crypto::*Free> struct Deleter {
    // crypto() is non-null here: objects are only made after it returned the table, and unique_ptr
    // never calls the deleter on null.
    void operator()(T *p) const { (crypto()->*Free)(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, &Crypto::BN_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, &Crypto::OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, &Crypto::OSSL_PARAM_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, &Crypto::EVP_PKEY_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, &Crypto::EVP_PKEY_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, &Crypto::EVP_MD_CTX_free>>;

constexpr int kMinimumRsaBits = 2048;

PkeyPtr rsaPublicKey(const Crypto &c, const QByteArray &modulus, const QByteArray &exponent)
{
    // BN_bin2bn reads the bytes as a big-endian unsigned integer.
    BnPtr n(c.BN_bin2bn(
        reinterpret_cast<const unsigned char *>(modulus.constData()), int(modulus.size()), nullptr));
    BnPtr e(c.BN_bin2bn(
        reinterpret_cast<const unsigned char *>(exponent.constData()), int(exponent.size()), nullptr));
    // The size counts significant bits, so a 256-byte modulus passes only if its first byte is
    // non-zero; one starting with 0x00 has at most 2040 bits and is refused. A zero exponent is
    // refused too.
    if (!n || !e || c.BN_num_bits(n.get()) < kMinimumRsaBits || c.BN_is_zero(e.get()))
        return nullptr;
    ParamBldPtr bld(c.OSSL_PARAM_BLD_new());
    if (!bld || !c.OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !c.OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;
    // The builder's values are copied into the parameters, so n, e and the builder may all be
    // freed when the function returns.
    ParamPtr params(c.OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr ctx(c.EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !ctx || c.EVP_PKEY_fromdata_init(ctx.get()) != 1)
        return nullptr;
    EVP_PKEY *raw = nullptr;
    // The selection asks for a public key only; on success raw is owned by the returned pointer.
    if (c.EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return PkeyPtr(raw);
}

std::optional<QJsonObject> jsonObject(const QByteArray &part)
{
    // A part that is valid Base64url but holds a JSON array or a scalar is refused by the isObject
    // check.
    const auto bytes = base64UrlDecode(part);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

std::optional<QByteArray> base64UrlDecode(const QByteArray &text)
{
    // AbortOnBase64DecodingErrors makes any character outside the URL alphabet fail the whole
    // decode.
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

QByteArray randomBytes(qsizetype size)
{
    QByteArray random(size, Qt::Uninitialized);
    // Fills size / 4 words of 32 bits: 32 bytes take 8 words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return random;
}

QString randomToken()
{
    // 32 bytes become 43 characters without padding: 30 bytes make 40, and the last 2 make 3.
    return QString::fromLatin1(base64UrlEncode(randomBytes(32)));
}

std::optional<Token> parse(const QByteArray &compact)
{
    const QList<QByteArray> parts = compact.split('.');
    // "a.b.c.d" gives four parts and "a..c" an empty one; both are refused. The signature is not
    // checked here.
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
    // Rebuilt from the parts as received, not from the parsed JSON, because the signature covers
    // the original bytes.
    token.signingInput = parts[0] + '.' + parts[1];
    token.signature = *signature;
    return token;
}

bool verifyRs256(const QByteArray &signingInput, const QByteArray &signature, const QByteArray &modulus,
    const QByteArray &exponent)
{
    const Crypto *c = crypto();
    // Without the library every signature is refused, never accepted.
    if (!c)
        return false;
    PkeyPtr key = rsaPublicKey(*c, modulus, exponent);
    if (!key)
        return false;
    MdCtxPtr md(c->EVP_MD_CTX_new());
    if (!md || c->EVP_DigestVerifyInit(md.get(), nullptr, c->EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // Only 1 means valid: 0 for a mismatch and negative values for errors both give false.
    return c->EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char *>(signingInput.constData()),
               size_t(signingInput.size()))
        == 1;
}

} // namespace norvind::firebase::jwt
