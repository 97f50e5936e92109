/*
 * Fetches a release package from the first address that delivers the right bytes and moves it into
 * the downloads folder. downloadAndVerify refuses bad input, collects the usable addresses in a
 * Run and starts tryCandidate, whose callback checks size, then digest, then renames the temporary
 * file into place. A failed attempt goes to failCandidate, which starts the next address or gives
 * up. Once busy_ is set, a run finishes in end(), which clears busy_ and stage_ before it calls
 * the caller's callback. Each change of busy_ or stage_ is followed by stateChanged.
 */
#include "services/UpdateInstaller.h"

#include "services/PackageDownload.h"
#include "system/Files.h"
#include "system/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 kChunkBytes = 1 << 20;

// Accepts both letter cases; tryCandidate lower-cases the manifest's digest before it compares.
bool isHexDigest(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(text).hasMatch();
}

QString errorText(UpdateInstaller::InstallerError::Kind kind)
{
    return UpdateInstaller::InstallerError{kind, 0, 0, {}}.description();
}

} // namespace

// State of one download, held by shared_ptr: the pending callback keeps a copy, so the addresses
// and done outlive the downloadAndVerify call that made them.
struct UpdateInstaller::Run {
    UpdateManifest manifest;
    QList<QUrl> candidates;
    QString folder;
    QString name;
    Done done;
};

QString UpdateInstaller::InstallerError::description() const
{
    switch (kind) {
    case Kind::sizeMismatch:
        return QStringLiteral("文件大小不符（应为 %1 字节，实际 %2）").arg(expected).arg(actual);
    case Kind::moveFailed:
        return QStringLiteral("保存文件失败：") + detail;
    case Kind::noCandidate:
        return QStringLiteral("没有可用的下载地址");
    case Kind::hashMismatch:
        return QStringLiteral("安装包校验失败（可能下载不完整或被篡改）");
    case Kind::incompleteManifest:
        return QStringLiteral("更新清单缺少安装包的校验值或大小");
    case Kind::badPackageName:
        return QStringLiteral("更新清单的版本号不能用作文件名");
    }
    return {};
}

UpdateInstaller::UpdateInstaller() : UpdateInstaller(Setup{}) {}

UpdateInstaller::UpdateInstaller(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {}

UpdateInstaller& UpdateInstaller::shared()
{
    // Made on first use and never deleted, so its destructor does not run during static teardown,
    // when the application object may already be gone.
    static UpdateInstaller* installer = new UpdateInstaller;
    return *installer;
}

QProcessEnvironment UpdateInstaller::environment() const
{
    return setup_.environment.value_or(QProcessEnvironment::systemEnvironment());
}

bool UpdateInstaller::developmentRun() const
{
    return environment().value(QStringLiteral("QUENBY_DEV")) == QStringLiteral("1");
}

// Applied to the manifest's addresses before a run and handed to each download as request.allowed.
// The host is compared as text, so plain http to "localhost" is refused even in a development run.
bool UpdateInstaller::isAllowedAddress(const QUrl& address, bool developmentRun)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    // Plain text could be changed on the way; only this machine's own test
    // server is trusted with it, and only in a development run.
    return developmentRun && scheme == QStringLiteral("http") && address.host() == QStringLiteral("127.0.0.1");
}

std::optional<QString> UpdateInstaller::packageName(const QString& version)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // Dots are allowed characters, so the pattern alone would pass "1..2"; the second test refuses
    // it, while "0.4.4" gives a name.
    if (!allowed.match(version).hasMatch() || version.contains(QStringLiteral("..")))
        return std::nullopt;
    return QStringLiteral("Velmora-") + version + QStringLiteral(".zip");
}

QString UpdateInstaller::downloadsFolder(const QProcessEnvironment& environment)
{
    const QString named = environment.value(QStringLiteral("XDG_DOWNLOAD_DIR"));
    if (!named.isEmpty() && QDir::isAbsolutePath(named))
        return QDir::cleanPath(named);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!desktop.isEmpty())
        return desktop;
    return QDir::cleanPath(environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/Downloads"));
}

std::optional<QString> UpdateInstaller::sha256Hex(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    Sha256 digest;
    for (;;) {
        const QByteArray chunk = file.read(kChunkBytes);
        // read() gives an empty array both at the end and on an error; only error() tells them
        // apart. Without that test a file that fails halfway would get the digest of its first
        // part.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                if (error)
                    *error = file.errorString();
                return std::nullopt;
            }
            break;
        }
        digest.update(chunk.constData(), size_t(chunk.size()));
    }
    return QString::fromStdString(digest.finishHex());
}

void UpdateInstaller::downloadAndVerify(const VerifiedManifest& verified, Done done)
{
    const UpdateManifest& manifest = verified.manifest();
    if (busy_) {
        done(Outcome{std::nullopt, errorText(InstallerError::Kind::noCandidate)});
        return;
    }
    // tryCandidate dereferences size and sha256 without a test of its own and relies on this one.
    if (!manifest.sha256 || !isHexDigest(*manifest.sha256) || !manifest.size || *manifest.size <= 0) {
        done(Outcome{std::nullopt, errorText(InstallerError::Kind::incompleteManifest)});
        return;
    }
    const std::optional<QString> name = packageName(manifest.version);
    if (!name) {
        done(Outcome{std::nullopt, errorText(InstallerError::Kind::badPackageName)});
        return;
    }

    // Set only after the refusals above, so they leave a running download's state alone. From here
    // each way out must reach end(), or busy_ stays true and later calls are refused.
    busy_ = true;
    lastError_.reset();
    emit stateChanged();

    auto run = std::make_shared<Run>();
    run->manifest = manifest;
    run->name = *name;
    run->done = std::move(done);
    const bool development = developmentRun();
    QStringList addresses{manifest.url};
    if (manifest.mirrors)
        addresses += *manifest.mirrors;
    // Keeps the manifest's order, which is the order of trying. With three addresses of which the
    // second is not allowed, two candidates remain and the stage counts to 2.
    for (const QString& text : addresses) {
        const QUrl address(text, QUrl::StrictMode);
        if (isAllowedAddress(address, development))
            run->candidates.append(address);
    }
    if (run->candidates.isEmpty()) {
        end(run, Outcome{std::nullopt, errorText(InstallerError::Kind::noCandidate)});
        return;
    }

    const QString folder = downloadsFolder(environment());
    QString why;
    // The home folder's own Downloads is made when missing; one set
    // elsewhere that is gone (renamed, its drive not mounted) is not made
    // again at its old path.
    const QString home = environment().value(QStringLiteral("HOME"), QDir::homePath());
    if (const int ready = files::readyHomeFolder(QFile::encodeName(folder).toStdString(),
                                                 QFile::encodeName(home).toStdString());
        ready != 0)
        why = (ready == -ENOENT ? QStringLiteral("找不到下载文件夹 ") : QStringLiteral("无法创建下载文件夹 ")) + folder;
    // Resolves symbolic links and gives an empty string for a folder that does not exist, so it
    // has to follow readyHomeFolder.
    run->folder = QFileInfo(folder).canonicalFilePath();
    // The name has no separator and no "..", so this holds; checked anyway,
    // since the path is about to be written over.
    if (why.isEmpty() && QFileInfo(run->folder + QLatin1Char('/') + run->name).absolutePath() != run->folder)
        why = errorText(InstallerError::Kind::badPackageName);
    if (!why.isEmpty()) {
        lastError_ = why;
        end(run, Outcome{std::nullopt, why});
        return;
    }
    tryCandidate(run, 0);
}

void UpdateInstaller::tryCandidate(const std::shared_ptr<Run>& run, qsizetype index)
{
    const qsizetype count = run->candidates.size();
    setStage(count == 1 ? QStringLiteral("正在下载…")
                        : QStringLiteral("正在下载（%1/%2）…").arg(index + 1).arg(count));
    const bool development = developmentRun();
    PackageDownload::Request request;
    request.address = run->candidates[index];
    // rename() below works only within one file system, so the temporary file is asked for in the
    // destination's own folder.
    request.folder = run->folder;
    request.temporaryPrefix = QLatin1Char('.') + run->name;
    request.expectedSize = *run->manifest.size;
    request.timeoutMilliseconds = setup_.timeoutMilliseconds;
    // Captures a plain bool rather than this, so the download can call it without touching the
    // installer's state.
    request.allowed = [development](const QUrl& target) { return isAllowedAddress(target, development); };
    PackageDownload::start(request, this, [this, run, index](PackageDownload::Result result) {
        if (!result.ok) {
            failCandidate(run, index, result.error);
            return;
        }
        // After an ok result the temporary file is this callback's to deal with: each failure
        // below removes it, and success renames it.
        const auto discard = [&] { QFile::remove(result.temporaryPath); };
        if (result.size != *run->manifest.size) {
            discard();
            failCandidate(run, index,
                          InstallerError{InstallerError::Kind::sizeMismatch, *run->manifest.size, result.size, {}}.description());
            return;
        }
        setStage(QStringLiteral("正在校验…"));
        if (result.sha256Hex != run->manifest.sha256->toLower()) {
            discard();
            failCandidate(run, index, errorText(InstallerError::Kind::hashMismatch));
            return;
        }
        // rename() replaces an older package in one step: it is never
        // removed before the new one is in place.
        const QString destination = run->folder + QLatin1Char('/') + run->name;
        if (std::rename(QFile::encodeName(result.temporaryPath).constData(),
                        QFile::encodeName(destination).constData()) != 0) {
            // Read before discard(), since removing the file can overwrite errno.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            discard();
            failCandidate(run, index, InstallerError{InstallerError::Kind::moveFailed, 0, 0, reason}.description());
            return;
        }
        end(run, Outcome{destination, {}});
    });
}

void UpdateInstaller::failCandidate(const std::shared_ptr<Run>& run, qsizetype index, const QString& text)
{
    // Set before the next attempt, so that its stateChanged already shows this failure. With two
    // candidates, a failure at index 0 starts index 1, and one at index 1 ends the run with its
    // own text.
    lastError_ = text;
    if (index + 1 < run->candidates.size()) {
        tryCandidate(run, index + 1);
        return;
    }
    end(run, Outcome{std::nullopt, text});
}

void UpdateInstaller::end(const std::shared_ptr<Run>& run, Outcome outcome)
{
    // Cleared before the signal and the callback, so done may start another download at once
    // without being refused as busy.
    busy_ = false;
    stage_.reset();
    emit stateChanged();
    run->done(std::move(outcome));
}

void UpdateInstaller::setStage(std::optional<QString> stage)
{
    stage_ = std::move(stage);
    emit stateChanged();
}
