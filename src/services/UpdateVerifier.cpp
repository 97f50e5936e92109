/*
 * Decides whether a signature over a message fits one Ed25519 key, using OpenSSL. The key stays
 * base64 text until verify, which decodes key and signature, checks both lengths and only then
 * hands raw pointers to the library. An unusable key therefore shows up as a false result there,
 * not at construction.
 */
#include "services/UpdateVerifier.h"

#include "services/StrictBase64.h"
#include "services/UpdateBuildValues.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qsizetype kPublicKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

UpdateVerifier::UpdateVerifier(QByteArray publicKeyBase64) : publicKeyBase64_(std::move(publicKeyBase64)) {}

QByteArray UpdateVerifier::builtInPublicKeyBase64()
{
    return updatebuild::publicKeyBase64();
}

UpdateVerifier UpdateVerifier::forEnvironment(const QProcessEnvironment& environment)
{
    // A key named here replaces the built-in one even when it is malformed; verify then gives
    // false and does not fall back.
    if (updatebuild::developmentKeyAllowed() && environment.value(QStringLiteral("QUENBY_DEV")) == QStringLiteral("1")
        && environment.contains(QStringLiteral("QUENBY_UPDATE_KEY")))
        return UpdateVerifier(environment.value(QStringLiteral("QUENBY_UPDATE_KEY")).toLatin1());
    return UpdateVerifier();
}

bool UpdateVerifier::verify(const QByteArray& message, const QByteArray& signatureBase64) const
{
    const std::optional<QByteArray> key = decodeStrictBase64(publicKeyBase64_);
    // EVP_PKEY_new_raw_public_key is told 32 bytes whatever the array holds, so the length must be
    // settled first.
    if (!key || key->size() != kPublicKeyBytes)
        return false;
    const std::optional<QByteArray> signature = decodeStrictBase64(signatureBase64);
    if (!signature || signature->size() != kSignatureBytes)
        return false;
    const std::unique_ptr<EVP_PKEY, KeyFree> publicKey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->constData()), kPublicKeyBytes));
    if (!publicKey)
        return false;
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL refuses a digest
    // named here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Ed25519 signs the whole message in one pass: there is no update step.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                            static_cast<size_t>(signature->size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size()))
        == 1;
}
