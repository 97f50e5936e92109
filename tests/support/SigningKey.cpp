/*
 * Keeps one OpenSSL Ed25519 key pair for the life of the object and hands out its public half and
 * signatures as base64 text. A library call that fails surfaces as std::runtime_error, so a caller
 * never gets a partial key or signature.
 */
#include "support/SigningKey.h"

#include <openssl/evp.h>
#include <stdexcept>

void SigningKey::KeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
    if (!key_)
        throw std::runtime_error("Ed25519 key generation failed");
}

SigningKey::~SigningKey() = default;

QByteArray SigningKey::publicKeyBase64() const
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1 || length != sizeof raw)
        throw std::runtime_error("no raw public key");
    return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(length)).toBase64();
}

QByteArray SigningKey::signBase64(const QByteArray& message) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof signature;
    // Ed25519 does its own hashing, so no digest is named and the message goes in whole, in one
    // call. The result is judged after the context is freed, so the throw leaks nothing.
    const bool ok = context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_.get()) == 1
        && EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<size_t>(message.size()))
            == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        throw std::runtime_error("signing failed");
    return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length)).toBase64();
}
