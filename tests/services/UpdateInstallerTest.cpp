// The update installer against a server on 127.0.0.1 that the test starts
// in this process, saving into a private Downloads folder.
#include "services/UpdateInstaller.h"
#include "support/SigningKey.h"
#include "support/StaticHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each byte is i * 7 + 3 cut to eight bits, so byte 0 is 3 and byte 37 is 262 - 256 = 6.
// Neighbouring bytes differ, so shifted content would not compare equal. The length of 1000 must
// match the size that the manifests below declare and the byte count quoted in the size error.
QByteArray packageBytes()
{
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// Gives 64 lower-case hex digits, so a test that wants upper case has to ask for it.
QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The marker keeps a file that cannot be opened apart from an empty one, and a failed comparison
// then prints it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives each test its own folder, server and installer. The download runs on this thread's event
// loop, so a test has to wait through install() or nothing moves forward. A test that needs other
// settings changes the environment and builds a new installer from it.
class Installer : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        downloads = folder.path() + QStringLiteral("/Downloads");
        environment.insert(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_DOWNLOAD_DIR"), downloads);
        // The Downloads folder sits directly below this home and does not exist yet, which lets
        // the first test see it being made.
        environment.insert(QStringLiteral("HOME"), folder.path());
        // The second value is the time limit in milliseconds. It stays below the 30 seconds
        // install() waits, so with a single address a silent server is reported by the installer
        // itself and not as a missing answer.
        installer = std::make_unique<UpdateInstaller>(UpdateInstaller::Setup{environment, 20'000});
        server.serve(QStringLiteral("/pkg.zip"), package);
        connect();
    }

    // Records the stage texts in order, leaving out the empty stage and direct repeats, so the
    // lists compared below do not depend on how often the signal fires. The connection belongs to
    // the current installer: a test that replaces it must call this again if it wants stages.
    void connect()
    {
        QObject::connect(installer.get(), &UpdateInstaller::stateChanged, installer.get(), [this] {
            if (installer->stage() && (stages.isEmpty() || stages.last() != *installer->stage()))
                stages.append(*installer->stage());
        });
    }

    // The digest and size are optional so that a test can leave either out. The fixed version
    // 0.4.4 is the one savedPath() expects in the file name.
    UpdateManifest manifest(const QString& url, std::optional<QString> sha, std::optional<int64_t> size) const
    {
        UpdateManifest m(QStringLiteral("0.4.4"), QString(), url);
        m.sha256 = std::move(sha);
        m.size = size;
        return m;
    }

    // Uses a development environment of its own, not the fixture's, so a test can give the
    // installer an ordinary environment and still get a manifest past this step. Where the build
    // vouches for none, the exception fails the test at the cause.
    VerifiedManifest vouched(UpdateManifest m) const
    {
        QProcessEnvironment development;
        development.insert(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"));
        std::optional<VerifiedManifest> verified = VerifiedManifest::vouchedByDevelopmentRun(std::move(m), development);
        if (!verified)
            throw std::runtime_error("this build lets no development run vouch for a manifest");
        return *verified;
    }

    // Runs one download to its end.
    UpdateInstaller::Outcome install(const UpdateManifest& m)
    {
        // The answer may come before downloadAndVerify returns, as for a refusal, or later from
        // the event loop; the optional covers both.
        std::optional<UpdateInstaller::Outcome> outcome;
        installer->downloadAndVerify(vouched(m), [&outcome](UpdateInstaller::Outcome o) { outcome = std::move(o); });
        // qWaitFor processes events while it waits, which is what lets the installer and the
        // server in this process make progress.
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 30'000));
        // Without an answer the caller gets an outcome with no path and a text no test expects,
        // instead of reading an empty optional.
        return outcome.value_or(UpdateInstaller::Outcome{std::nullopt, QStringLiteral("<no answer>")});
    }

    QString savedPath() const { return downloads + QStringLiteral("/Velmora-0.4.4.zip"); }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QStringList folderEntries() const { return QDir(downloads).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir folder;
    QString downloads;
    QProcessEnvironment environment;
    StaticHttpServer server;
    QByteArray package = packageBytes();
    // Must stay declared after package: members are initialised in declaration order, and this one
    // reads package.
    QString digest = digestOf(package);
    std::unique_ptr<UpdateInstaller> installer;
    QStringList stages;
};

TEST_F(Installer, AnUpperCaseDigestSavesThePackageInDownloads)
{
    const UpdateInstaller::Outcome outcome
        = install(manifest(server.url("/pkg.zip").toString(), digest.toUpper(), 1000));
    ASSERT_EQ(outcome.path, savedPath()) << outcome.error.toStdString();
    EXPECT_EQ(readAll(savedPath()), package);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Velmora-0.4.4.zip")}); // no temporary file left
    // With a single address the stage text carries no counter; compare the mirror test, where it
    // reads 1/2 and 2/2.
    EXPECT_EQ(stages, QStringList{QStringLiteral("正在下载…")} << QStringLiteral("正在校验…"));
    EXPECT_FALSE(installer->busy());
    EXPECT_FALSE(installer->stage());
    EXPECT_FALSE(installer->lastError());
    EXPECT_EQ(UpdateInstaller::sha256Hex(savedPath()), digest);
}

// The home folder's own Downloads is made when missing (above); one set
// elsewhere that is gone, renamed or on a drive not mounted, is not made
// again at its old path, and nothing is fetched.
TEST_F(Installer, ADownloadsFolderElsewhereThatIsGoneIsNotMadeAgain)
{
    const QString gone = folder.path() + QStringLiteral("/stick/Downloads");
    environment.insert(QStringLiteral("XDG_DOWNLOAD_DIR"), gone);
    // The installer from SetUp was built before the folder setting changed, so a new one is
    // needed.
    installer = std::make_unique<UpdateInstaller>(UpdateInstaller::Setup{environment, 20'000});
    const UpdateInstaller::Outcome outcome = install(manifest(server.url("/pkg.zip").toString(), digest, 1000));
    EXPECT_EQ(outcome.error, QStringLiteral("找不到下载文件夹 ") + gone);
    // Looks at the parent, so creating only part of the path would fail the test as well.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/stick")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Installer, AWrongSizeOrDigestLeavesNoFileAndTheOlderPackageIntact)
{
    // SetUp makes no Downloads folder, and the older package can only be written once it exists.
    QDir().mkpath(downloads);
    QFile older(savedPath());
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older package");
    older.close();

    // The digest is right and only the size is off by one, so this refusal comes from the size
    // alone.
    UpdateInstaller::Outcome outcome = install(manifest(server.url("/pkg.zip").toString(), digest, 999));
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.error, QStringLiteral("文件大小不符（应为 999 字节，实际 1000）"));

    // Here the size is right and the digest has the proper 64 digits, so it passes the check for a
    // missing or malformed value and fails only when compared with the downloaded bytes.
    outcome = install(manifest(server.url("/pkg.zip").toString(), QString(64, u'0'), 1000));
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.error, QStringLiteral("安装包校验失败（可能下载不完整或被篡改）"));
    EXPECT_EQ(installer->lastError(), outcome.error);

    EXPECT_EQ(readAll(savedPath()), QByteArray("older package"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Velmora-0.4.4.zip")});
}

TEST_F(Installer, AFailingAddressFallsThroughToTheMirrorAndIsKept)
{
    server.serve(QStringLiteral("/broken.zip"), "no", 500);
    UpdateManifest m = manifest(server.url("/broken.zip").toString(), digest, 1000);
    // Of the three addresses the unusable one is dropped before counting, so the stages below say
    // 1/2 and 2/2, not 1/3.
    m.mirrors = QStringList{QStringLiteral("not a url at all ::"), server.url("/pkg.zip").toString()};
    const UpdateInstaller::Outcome outcome = install(m);
    ASSERT_EQ(outcome.path, savedPath()) << outcome.error.toStdString();
    // Success through the mirror does not clear the first address's error; the status 500 stays
    // readable afterwards.
    ASSERT_TRUE(installer->lastError());
    EXPECT_TRUE(installer->lastError()->contains(QStringLiteral("500"))) << installer->lastError()->toStdString();
    EXPECT_EQ(stages, QStringList() << QStringLiteral("正在下载（1/2）…") << QStringLiteral("正在下载（2/2）…")
                                    << QStringLiteral("正在校验…"));
}

TEST_F(Installer, ASecondCallWhileBusyIsRefusedAtOnce)
{
    // This path gets no answer, which keeps the first download pending for the rest of the test.
    server.silence(QStringLiteral("/slow.zip"));
    UpdateManifest slow = manifest(server.url("/slow.zip").toString(), digest, 1000);
    slow.mirrors = QStringList{server.url("/pkg.zip").toString()};
    std::optional<UpdateInstaller::Outcome> first;
    installer->downloadAndVerify(vouched(slow), [&first](UpdateInstaller::Outcome o) { first = std::move(o); });
    ASSERT_TRUE(installer->busy());

    std::optional<UpdateInstaller::Outcome> second;
    installer->downloadAndVerify(vouched(manifest(server.url("/pkg.zip").toString(), digest, 1000)),
                                 [&second](UpdateInstaller::Outcome o) { second = std::move(o); });
    // No events are processed between the two calls, so the second answer can only have come from
    // inside the call itself.
    ASSERT_TRUE(second); // before the call returned
    // Being busy gives the same text as having no usable address.
    EXPECT_EQ(second->error, QStringLiteral("没有可用的下载地址"));
    EXPECT_TRUE(installer->busy());
    EXPECT_FALSE(first);
}

TEST_F(Installer, AServerThatStaysSilentFailsAsATimeOut)
{
    // 300 milliseconds appear in the message as 0.3 seconds.
    installer = std::make_unique<UpdateInstaller>(UpdateInstaller::Setup{environment, 300});
    server.silence(QStringLiteral("/slow.zip"));
    const UpdateInstaller::Outcome outcome = install(manifest(server.url("/slow.zip").toString(), digest, 1000));
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.error, QStringLiteral("下载失败：超时（0.3 秒）"));
    EXPECT_EQ(installer->lastError(), outcome.error);
    EXPECT_FALSE(QFile::exists(savedPath()));
}

TEST_F(Installer, UnsafeManifestsAreRefusedBeforeAnyRequest)
{
    const QString good = server.url("/pkg.zip").toString();
    struct Case {
        const char* what;
        UpdateManifest manifest;
        QString error;
    };
    // The version becomes part of the saved file's name, so path separators in it must be refused.
    // It is set afterwards because the helper fixes it.
    UpdateManifest escaping = manifest(good, digest, 1000);
    escaping.version = QStringLiteral("../x");
    UpdateManifest slash = manifest(good, digest, 1000);
    slash.version = QStringLiteral("1/2");
    // Each case spoils one field of a manifest that would otherwise download, so the error text
    // shows which check refused it.
    const std::vector<Case> cases{
        {"version ../x", escaping, QStringLiteral("更新清单的版本号不能用作文件名")},
        {"version with a slash", slash, QStringLiteral("更新清单的版本号不能用作文件名")},
        {"no digest", manifest(good, std::nullopt, 1000), QStringLiteral("更新清单缺少安装包的校验值或大小")},
        {"short digest", manifest(good, digest.left(63), 1000), QStringLiteral("更新清单缺少安装包的校验值或大小")},
        {"no size", manifest(good, digest, std::nullopt), QStringLiteral("更新清单缺少安装包的校验值或大小")},
        {"size 0", manifest(good, digest, 0), QStringLiteral("更新清单缺少安装包的校验值或大小")},
        {"plain http elsewhere", manifest(QStringLiteral("http://example.com/pkg.zip"), digest, 1000),
         QStringLiteral("没有可用的下载地址")},
        {"a file address", manifest(QStringLiteral("file:///etc/passwd"), digest, 1000),
         QStringLiteral("没有可用的下载地址")},
    };
    for (const Case& c : cases) {
        const UpdateInstaller::Outcome outcome = install(c.manifest);
        EXPECT_FALSE(outcome.path) << c.what;
        EXPECT_EQ(outcome.error, c.error) << c.what;
        // All cases share one installer. If a refusal left it busy, the next case would be turned
        // away for that instead of for its own fault.
        EXPECT_FALSE(installer->busy()) << c.what;
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/x.zip")));
}

TEST_F(Installer, PlainHttpToThisMachineNeedsADevelopmentRun)
{
    // The development flag is absent here. The manifest is still vouched for through the helper's
    // own environment, so the refusal comes from the address rule.
    QProcessEnvironment ordinary;
    ordinary.insert(QStringLiteral("XDG_DOWNLOAD_DIR"), downloads);
    installer = std::make_unique<UpdateInstaller>(UpdateInstaller::Setup{ordinary, 20'000});
    const UpdateInstaller::Outcome outcome = install(manifest(server.url("/pkg.zip").toString(), digest, 1000));
    EXPECT_EQ(outcome.error, QStringLiteral("没有可用的下载地址"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(UpdateInstaller::isAllowedAddress(QUrl("https://example.com/p.zip"), false));
    EXPECT_FALSE(UpdateInstaller::isAllowedAddress(QUrl("http://localhost/p.zip"), true));
}

TEST(VerifiedManifestTest, OnlyASignedManifestOrADevelopmentRunVouches)
{
    SigningKey key;
    SigningKey other;
    const QByteArray json = R"({"version":"1.2","notes":"","url":"https://example.com/p.zip"})";
    const UpdateVerifier verifier(key.publicKeyBase64());
    // The line break after the signature is accepted here, although UpdateVerifier::verify refuses
    // one: it is trimmed on the way.
    EXPECT_TRUE(VerifiedManifest::fromSigned(json, key.signBase64(json) + "\n", verifier));
    QString error;
    EXPECT_FALSE(VerifiedManifest::fromSigned(json, other.signBase64(json), verifier, &error));
    EXPECT_EQ(error, QStringLiteral("更新清单验签失败"));
    // The signature covers the exact bytes, so a single blank added after signing breaks it even
    // though the JSON means the same.
    EXPECT_FALSE(VerifiedManifest::fromSigned(json + " ", key.signBase64(json), verifier));

    const UpdateManifest unsigned_(QStringLiteral("1.2"), QString(), QStringLiteral("https://example.com/p.zip"));
    EXPECT_FALSE(VerifiedManifest::vouchedByDevelopmentRun(unsigned_, QProcessEnvironment()));
}

} // namespace
