/*
 * Checks the signature test that guards update manifests, the choice of public key, and the base64
 * decoder. Fresh key pairs sign a fixed manifest, and then message, signature or key is altered
 * one at a time to show that verification fails. The key tests cover both kinds of build.
 */
#include "services/StrictBase64.h"
#include "services/UpdateVerifier.h"
#include "support/SigningKey.h"

#include <gtest/gtest.h>

namespace {

// The closing line break gives the changed-line-endings case something to replace.
const QByteArray kManifest = QByteArrayLiteral("{\"version\":\"1.2\",\"notes\":\"n\",\"url\":\"https://x/\"}\n");

TEST(UpdateVerifier, AcceptsOnlyTheSignatureOfTheExactBytes)
{
    const SigningKey key;
    const UpdateVerifier verifier(key.publicKeyBase64());
    const QByteArray signature = key.signBase64(kManifest);
    // 64 signature bytes make 88 base64 characters, the last two of them padding; the cuts at 86
    // and 84 below rely on this.
    ASSERT_EQ(signature.size(), 88);
    EXPECT_TRUE(verifier.verify(kManifest, signature));

    struct Case {
        const char* name;
        QByteArray message;
        QByteArray signature;
    };
    // The too-short case keeps the length at 88 by adding padding, so a check of the length alone
    // would let it through.
    const Case refused[] = {
        {"a blank added to the manifest", kManifest + ' ', signature},
        {"line endings changed", QByteArray(kManifest).replace("\n", "\r\n"), signature},
        {"broken over two lines", kManifest, signature.left(44) + '\n' + signature.mid(44)},
        {"a line break left on (the caller trims)", kManifest, signature + '\n'},
        {"empty", kManifest, QByteArray()},
        {"padding missing", kManifest, signature.left(86)},
        {"not base64", kManifest, QByteArray(88, '*')},
        {"a signature that is too short", kManifest, signature.left(84) + "===="},
        {"another key's signature", kManifest, SigningKey().signBase64(kManifest)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(verifier.verify(c.message, c.signature));
    }
}

TEST(UpdateVerifier, ABrokenKeyVerifiesNothing)
{
    const SigningKey key;
    const QByteArray signature = key.signBase64(kManifest);
    const QByteArray good = key.publicKeyBase64();
    // The signature is right, so only the key can cause the failure. The last key is well-formed
    // base64 and decodes to 31 bytes, so its length has to be checked after decoding.
    for (const QByteArray& broken : {QByteArray(), good.left(40), good + "AAAA", QByteArray(good).replace(0, 1, "*"),
                                     QByteArray(31, 'A').toBase64()}) {
        SCOPED_TRACE(broken.toStdString());
        EXPECT_FALSE(UpdateVerifier(broken).verify(kManifest, signature));
    }
}

TEST(UpdateVerifier, OnlyADevelopmentRunMayNameItsOwnKey)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUENBY_UPDATE_KEY"), QStringLiteral("dGVzdA=="));
    // Without the development flag the named key is ignored and the built-in one stays in force.
    EXPECT_EQ(UpdateVerifier::forEnvironment(environment).publicKeyBase64(), UpdateVerifier::builtInPublicKeyBase64());
    environment.insert(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"));
#if VELMORA_UPDATE_TEST_KEY_BUILD
    // A development run alone is not enough: the build must also be made with this switch,
    // otherwise the built-in key is kept.
    EXPECT_EQ(UpdateVerifier::forEnvironment(environment).publicKeyBase64(), QByteArray("dGVzdA=="));
#else
    EXPECT_EQ(UpdateVerifier::forEnvironment(environment).publicKeyBase64(), UpdateVerifier::builtInPublicKeyBase64());
#endif
}

TEST(StrictBase64, TakesOnlyWholePaddedAlphabetText)
{
    struct Case {
        const char* text;
        std::optional<QByteArray> bytes;
    };
    // Empty text is valid and gives empty bytes, which is not the same as a refusal (nullopt).
    // Padding must fill the last group of four and stand at its end: "YQ==" gives one byte, while
    // "YQ=" and "YW=j" give none.
    const Case cases[] = {
        {"", QByteArray()},
        {"YWJj", QByteArray("abc")},
        {"YWI=", QByteArray("ab")},
        {"YQ==", QByteArray("a")},
        {"YQ", std::nullopt},
        {"YQ=", std::nullopt},
        {"Y===", std::nullopt},
        {"YW=j", std::nullopt},
        {"YW J", std::nullopt},
        {"YWJj\n", std::nullopt},
        {"YW-_", std::nullopt}, // the URL alphabet is another encoding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeStrictBase64(QByteArray(c.text)), c.bytes);
    }
}

} // namespace
