#pragma once

#include "services/VerifiedManifest.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

// Downloads the release package a verified manifest names, checks its size
// and SHA-256 digest, and saves it as "Velmora-<version>.zip" in the user's
// Downloads folder. It tries the main address, then the mirrors. It never
// opens, unpacks or runs what it saved. Main thread only; the transfer and
// the hashing run on a worker thread.
class UpdateInstaller : public QObject {
    Q_OBJECT

public:
    struct InstallerError {
        enum class Kind {
            sizeMismatch,
            moveFailed,
            noCandidate,
            hashMismatch,
            incompleteManifest, // no 64-digit digest or no size above 0
            badPackageName,     // the version cannot name a file
        };
        Kind kind = Kind::noCandidate;
        int64_t expected = 0; // sizeMismatch
        int64_t actual = 0;   // sizeMismatch
        QString detail;       // moveFailed

        QString description() const;
    };

    // The saved package's path, or the text of the failure.
    struct Outcome {
        std::optional<QString> path;
        QString error;
    };
    using Done = std::function<void(Outcome)>;

    struct Setup {
        // None: the process's environment (QUENBY_DEV, the Downloads folder).
        std::optional<QProcessEnvironment> environment;
        int timeoutMilliseconds = 60'000;
    };

    UpdateInstaller();
    explicit UpdateInstaller(Setup setup, QObject* parent = nullptr);

    static UpdateInstaller& shared();

    bool busy() const { return busy_; }
    // "正在下载…", "正在下载（i/n）…" or "正在校验…" while busy.
    const std::optional<QString>& stage() const { return stage_; }
    // The last failed address of the current or last run.
    const std::optional<QString>& lastError() const { return lastError_; }

    // `done` runs once on the main thread. A manifest without a digest of
    // 64 hexadecimal digits or a size above 0, or whose version cannot name
    // a file, is refused, and so is a call while a download runs; those
    // refusals answer at once, before this returns, and change nothing.
    // Addresses that are not https (plain http to 127.0.0.1 only in a
    // development run) are skipped like ones that do not parse.
    void downloadAndVerify(const VerifiedManifest& manifest, Done done);

    // The digest of a file, 64 lower-case hexadecimal digits, read 1 MiB at a
    // time; none with `error` set when it cannot be read.
    static std::optional<QString> sha256Hex(const QString& path, QString* error = nullptr);
    // XDG_DOWNLOAD_DIR when it is an absolute path, else the desktop's
    // download folder, else "Downloads" in the home folder.
    static QString downloadsFolder(const QProcessEnvironment& environment);
    // "Velmora-<version>.zip" when the version has only letters, digits,
    // ".", "_" and "-" and no "..".
    static std::optional<QString> packageName(const QString& version);
    static bool isAllowedAddress(const QUrl& address, bool developmentRun);

signals:
    void stateChanged();

private:
    struct Run;
    void tryCandidate(const std::shared_ptr<Run>& run, qsizetype index);
    void failCandidate(const std::shared_ptr<Run>& run, qsizetype index, const QString& text);
    void end(const std::shared_ptr<Run>& run, Outcome outcome);
    void setStage(std::optional<QString> stage);
    QProcessEnvironment environment() const;
    bool developmentRun() const;

    Setup setup_;
    bool busy_ = false;
    std::optional<QString> stage_;
    std::optional<QString> lastError_;
};
