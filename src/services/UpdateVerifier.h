#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// Checks the detached Ed25519 signature of the update manifest against one
// public key: 32 raw bytes, given as 44 characters of base64. The program's
// key is the build's (VELMORA_UPDATE_PUBLIC_KEY); tests make a verifier with
// a key of their own.
class UpdateVerifier {
public:
    explicit UpdateVerifier(QByteArray publicKeyBase64 = builtInPublicKeyBase64());

    // The key the build was configured with; empty when it was given none,
    // and then nothing verifies.
    static QByteArray builtInPublicKeyBase64();

    // The process's verifier: the built-in key. Only in a build made with
    // the development key switch (VELMORA_UPDATE_TEST_KEY) may a development
    // run (QUENBY_DEV=1) name another key in QUENBY_UPDATE_KEY, so the real
    // program can be tried against a local server; release builds have no
    // such path.
    static UpdateVerifier forEnvironment(const QProcessEnvironment& environment);

    // True only when `signatureBase64` is strict base64 of a valid Ed25519
    // signature of exactly `message` under the key. Any bad input (a broken
    // key, a key or signature of the wrong length, text that is not base64)
    // gives false; the reason is never told. The text is taken as it is:
    // trimming is the caller's business.
    bool verify(const QByteArray& message, const QByteArray& signatureBase64) const;

    const QByteArray& publicKeyBase64() const { return publicKeyBase64_; }

private:
    QByteArray publicKeyBase64_;
};
