#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

// A small per-user key/value store, one JSON file per suite:
// <folder>/<suite>/defaults.json, where the folder defaults to
// $XDG_CONFIG_HOME (~/.config). Every change is written through at once,
// atomically (temporary file in the same folder, then rename), after merging
// with what another process may have written since. A file that exists but
// cannot be read is never written over (see readProblem); one that is not
// JSON is copied aside first ("defaults.json.unreadable", then "-2", ...),
// which is said on stderr and told to the set-aside handler.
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

private:
    // Absent when the file exists but cannot be read as a JSON object.
    std::optional<QJsonObject> readFile();
    void mutate(const QString& key, const std::optional<QJsonValue>& entry);
    bool writeLocked();
    // Tells the handler of a copy made aside; releases the lock to do so.
    void reportSetAside(std::unique_lock<std::mutex>& lock);

    QString suiteName_;
    QString filePath_;
    mutable std::mutex mutex_;
    QJsonObject entries_;
    bool dirty_ = false;
    bool unreadableOnDisk_ = false;          // last read was not JSON: copied aside before the next write
    std::optional<QString> cannotRead_;      // could not be read at all: never written
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
    int writeCount_ = 0;
    std::function<void(const QString&)> setAsideHandler_;
    std::optional<QString> unreportedSetAside_;
};
