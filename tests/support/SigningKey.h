#pragma once

#include <QByteArray>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// A fresh Ed25519 key pair made at run time, so the tests hold the private
// half of the key they hand the update verifier.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();

    // The 32 raw public key bytes in base64 (44 characters).
    QByteArray publicKeyBase64() const;
    // The signature of exactly `message`, 64 bytes in base64 (88 characters).
    QByteArray signBase64(const QByteArray& message) const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
};
