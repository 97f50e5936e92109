/*
 * Checks how an update manifest is read from JSON and written back. Decoding is all or nothing: a
 * missing required key or a value of the wrong type refuses the document with an error text, while
 * unknown keys are ignored. Encoding leaves out absent fields, and its result decodes to an equal
 * manifest.
 */
#include "services/UpdateManifest.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateManifest, DecodesTheRequiredKeysAloneAndAllTen)
{
    const std::optional<UpdateManifest> minimal =
        UpdateManifest::decode(R"({"version":"1.2","notes":"n","url":"https://x/","mirrors":null,"channel":"beta"})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, (UpdateManifest{QStringLiteral("1.2"), QStringLiteral("n"), QStringLiteral("https://x/")}))
        << "null and unknown keys leave every optional field absent";

    const std::optional<UpdateManifest> full = UpdateManifest::decode(R"({
        "version": "0.4.4", "notes": "Faster", "url": "https://example.com/r",
        "minOS": "12", "publishedAt": "2026-12-01T10:00:00Z", "sha256": "ABCDEF",
        "size": 9007199254740993, "mirrors": ["https://m1/", "https://m2/"],
        "minSupportedVersion": "0.3", "keyId": "k1"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->minOS, QStringLiteral("12"));
    EXPECT_EQ(full->publishedAt, QStringLiteral("2026-12-01T10:00:00Z"));
    EXPECT_EQ(full->sha256, QStringLiteral("ABCDEF"));
    // This is 2^53 + 1, the first whole number a double cannot hold; read through one, it would
    // become 9007199254740992.
    EXPECT_EQ(full->size, int64_t{9007199254740993}) << "all 64 bits, not a double's 53";
    EXPECT_EQ(full->mirrors, (QStringList{QStringLiteral("https://m1/"), QStringLiteral("https://m2/")}));
    EXPECT_EQ(full->minSupportedVersion, QStringLiteral("0.3"));
    EXPECT_EQ(full->keyId, QStringLiteral("k1"));
    EXPECT_EQ(UpdateManifest::decode(full->encode()), full) << "what we write reads back the same";
}

TEST(UpdateManifest, RefusesTheWholeDocumentForOneBadKey)
{
    // Null is refused for a required key such as notes, although it counts as absent for an
    // optional one such as mirrors. One wrong element spoils a whole list, and the top level must
    // be an object.
    const char* const cases[] = {
        R"({"version":"1.2","notes":"n","url":"u","size":"123"})",     // size as text
        R"({"version":"1.2","notes":"n","url":"u","size":1.5})",       // size with a fraction
        R"({"version":"1.2","notes":"n","url":"u","mirrors":"https://m"})", // one text, not a list
        R"({"version":"1.2","notes":"n","url":"u","mirrors":["a",2]})",
        R"({"version":"1.2","notes":"n","url":"u","keyId":7})",
        R"({"version":"1.2","url":"u"})",                               // notes missing
        R"({"version":"1.2","notes":null,"url":"u"})",
        R"({"version":1.2,"notes":"n","url":"u"})",
        R"(["version","1.2"])",
        R"({"version":"1.2","notes":"n","url":"u")",                    // cut short
        "",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        // Declared inside the loop so that a text left by an earlier case cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(UpdateManifest::decode(QByteArray(json), &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("更新清单格式错误："))) << error.toStdString();
    }
}

TEST(UpdateManifest, WritesOnlyTheFieldsThatAreSet)
{
    UpdateManifest manifest{QStringLiteral("1.0"), QStringLiteral("n"), QStringLiteral("u")};
    // The keys come out in alphabetical order and without blanks, whatever order the fields were
    // set in.
    EXPECT_EQ(manifest.encode(), QByteArray(R"({"notes":"n","url":"u","version":"1.0"})"));
    // Presence decides, not the value: a size of 0 is written, even though the installer later
    // refuses it.
    manifest.size = 0;
    EXPECT_TRUE(manifest.encode().contains(R"("size":0)"));
}

} // namespace
