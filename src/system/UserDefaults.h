#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

// A small per-user key/value store, one JSON file per suite:
// <folder>/<suite>/defaults.json, where the folder defaults to
// xdgbase::configHome() ($XDG_CONFIG_HOME, else ~/.config). Every change is written through at once,
// atomically (temporary file in the same folder, then rename), after merging
// with what another process may have written since. A file that exists but
// cannot be read is never written over (see readProblem); one that is not
// JSON is copied aside first ("defaults.json.unreadable", then "-2", ...),
// which is said on stderr and told to the set-aside handler. Where the file
// cannot be written (a read-only folder or disk) the values live in memory;
// the first failure is said on stderr and told to the write-problem handler.
//
// Values are JSON values; raw bytes ("data values") are kept apart from text so
// that a reader can tell them from a string stored under the same key.
class UserDefaults {
public:
    explicit UserDefaults(QString suiteName, QString folder = {});
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own suite ("velmora").
    static UserDefaults& standard();
    // Before the first call of standard(): its file lies under `folder`
    // instead of $XDG_CONFIG_HOME (a development session's private copy).
    static void setStandardFolder(const QString& folder);

    QString suiteName() const { return suiteName_; }
    QString filePath() const { return filePath_; }

    // Any kind of value counts.
    bool contains(const QString& key) const;
    // Undefined when the key is missing; a data value reads as undefined here.
    QJsonValue value(const QString& key) const;
    // Only data values; absent for a missing key or a value of another kind.
    std::optional<QByteArray> data(const QString& key) const;

    void setValue(const QString& key, const QJsonValue& value);
    void setData(const QString& key, const QByteArray& bytes);
    void remove(const QString& key);

    // Copies the value under `key`, as the file holds it now, to the first
    // key of files::asideName(key, n) that holds nothing, so that no earlier
    // copy is written over. The key it went to; none when `key` holds nothing
    // or every name is taken.
    std::optional<QString> copyAside(const QString& key);

    // Writes again when an earlier write failed (a full disk, a missing
    // permission). True when everything is on disk.
    bool synchronize();

    // Set while the file is there but cannot be read (no permission, larger
    // than the limit, not a regular file): the values live in memory only and
    // the file is never written over. The reason, in English.
    std::optional<QString> readProblem() const;

    // Number of successful writes of the file by this object.
    int writeCount() const;

    // Told the path of the copy each time a file that was not JSON has been
    // set aside before a write, on the thread that wrote, outside the lock.
    // A copy made before any handler was set is told to the first one set.
    void setSetAsideHandler(std::function<void(const QString& copyPath)> handler);

    // Why the file could not be written: the folder it goes in, the system's
    // error where it names one (EROFS for a read-only disk, EACCES for a
    // folder without write permission; 0 for another failure) and the
    // writer's own words.
    struct WriteProblem {
        QString folder;
        int systemError = 0;
        QString detail;
    };
    // Told when a write fails after none had yet, or after one succeeded:
    // once for a folder that stays read-only, however many changes follow
    // (they live in memory until the program ends). Said on stderr too. On
    // the thread that wrote, outside the lock; a failure before any handler
    // was set is told to the first one set.
    void setWriteProblemHandler(std::function<void(const WriteProblem&)> handler);

private:
    // Absent when the file exists but cannot be read as a JSON object.
    std::optional<QJsonObject> readFile();
    void mutate(const QString& key, const std::optional<QJsonValue>& entry);
    // Reads what the file holds now, with the changes not written yet on top.
    void refreshFromDisk();
    // Changes a key in memory and keeps the change until it is written.
    void change(const QString& key, const std::optional<QJsonValue>& entry);
    bool writeLocked();
    // Notes why a write failed, once for a run of failures.
    void noteWriteProblem(QString detail, std::error_code folderError = {});
    // Tells the handlers of a copy made aside and of a write that failed;
    // releases the lock to do so.
    void reportToHandlers(std::unique_lock<std::mutex>& lock);

    QString suiteName_;
    QString filePath_;
    mutable std::mutex mutex_;
    QJsonObject entries_;
    // Changes made since the last successful write (none: removed), kept on
    // top of what the file holds when it is read again: a write that failed
    // (a read-only folder) must not lose them to the next change's read.
    std::map<QString, std::optional<QJsonValue>> unwritten_;
    bool unreadableOnDisk_ = false;          // last read was not JSON: copied aside before the next write
    std::optional<QString> cannotRead_;      // could not be read at all: never written
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
    int writeCount_ = 0;
    std::function<void(const QString&)> setAsideHandler_;
    std::optional<QString> unreportedSetAside_;
    std::function<void(const WriteProblem&)> writeProblemHandler_;
    std::optional<WriteProblem> unreportedWriteProblem_;
    bool writeFailing_ = false; // the last write failed: said already
};
