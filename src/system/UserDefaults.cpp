/*
 * Holds a suite's settings as one JSON object in memory and mirrors it to a file. The setters go
 * through mutate(), which takes the lock, reads the file again, lays the changes still unwritten
 * over it, applies the new one and writes the whole object back. The getters answer from memory
 * and leave the file alone. Problems met on the way are stored as pending reports, and
 * reportToHandlers() passes them on as the last step, because it may release the lock. The private
 * helpers don't lock mutex_ themselves: their callers hold it, except the constructor, whose
 * object no other thread can know yet.
 */
#include "system/UserDefaults.h"

#include "system/AtomicFile.h"
#include "system/Files.h"
#include "system/PendingFile.h"
#include "system/XdgBaseFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <sys/stat.h>
#include <utility>

namespace {

// A data value is stored as an object with a single marker key: its text when
// the bytes are valid UTF-8 (so the file stays readable), else Base64.
const QString kDataTextMarker = QStringLiteral("@data");
const QString kDataBase64Marker = QStringLiteral("@base64");

QJsonValue encodeData(const QByteArray& bytes)
{
    // Bytes that are not valid UTF-8 become replacement characters, so the way back gives other
    // bytes. The single byte FF returns as EF BF BD, differs, and is stored as {"@base64":
    // "/w=="}; the bytes of "abc" return unchanged and are stored as {"@data": "abc"}.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        return QJsonObject{{kDataTextMarker, text}};
    return QJsonObject{{kDataBase64Marker, QString::fromLatin1(bytes.toBase64())}};
}

// Takes only an object with exactly one key, a marker, holding a string. Anything else, such as an
// object with "@data" and a second key, gives nothing and so counts as an ordinary value.
std::optional<QByteArray> decodeData(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.size() != 1)
        return std::nullopt;
    if (object.contains(kDataTextMarker) && object.value(kDataTextMarker).isString())
        return object.value(kDataTextMarker).toString().toUtf8();
    if (object.contains(kDataBase64Marker) && object.value(kDataBase64Marker).isString()) {
        // Malformed Base64 is refused as a whole instead of yielding the part that could be
        // decoded; value() then returns the entry as the plain object it is.
        auto decoded = QByteArray::fromBase64Encoding(object.value(kDataBase64Marker).toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return *decoded;
    }
    return std::nullopt;
}

QString defaultFolder()
{
    return xdgbase::configHome();
}

} // namespace

UserDefaults::UserDefaults(QString suiteName, QString folder)
    : suiteName_(std::move(suiteName))
{
    const QString base = folder.isEmpty() ? defaultFolder() : folder;
    filePath_ = QDir(base).filePath(suiteName_ + QStringLiteral("/defaults.json"));
    // What a write of an earlier run left when that process was killed.
    files::removeStaleTemporaries(QFileInfo(filePath_).absolutePath().toStdString(), "defaults.json");
    // A missing, unparsable or unreadable file all start with no entries, but readFile() leaves
    // different flags behind, and these decide what the first write may do.
    entries_ = readFile().value_or(QJsonObject{});
    if (cannotRead_)
        std::fprintf(stderr, "velmora: %s: %s; working on defaults, the file is left as it is\n",
                     qPrintable(filePath_), qPrintable(*cannotRead_));
}

namespace {

QString& standardFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void UserDefaults::setStandardFolder(const QString& folder)
{
    standardFolder() = folder;
}

UserDefaults& UserDefaults::standard()
{
    // Built once, on the first call, which is the moment standardFolder() is read; a folder set
    // later has no effect on this object.
    static UserDefaults defaults(QStringLiteral("velmora"), standardFolder());
    return defaults;
}

// Has three outcomes. A missing file is an empty object with both flags cleared; one that cannot
// be read sets cannotRead_ and returns nothing; one that is not a JSON object sets
// unreadableOnDisk_ and returns nothing. writeLocked() relies on these flags, so each path that
// learns something new must update them.
std::optional<QJsonObject> UserDefaults::readFile()
{
    struct stat status {};
    // lstat looks at a link itself, so a link whose target is gone is not mistaken for a missing
    // file here. Errors other than the two named fall through to the read below.
    if (::lstat(filePath_.toLocal8Bit().constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        cannotRead_.reset();
        unreadableOnDisk_ = false; // gone: nothing left to keep
        return QJsonObject{};
    }
    const atomicfile::ReadResult read = atomicfile::readRegularFile(filePath_.toStdString(), kMaxFileBytes);
    if (!read) {
        // Its contents are unknown (no permission, too large, not a file):
        // writing would destroy what may be the user's whole settings.
        cannotRead_ = QString::fromStdString(read.error);
        return std::nullopt;
    }
    cannotRead_.reset();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*read.bytes), &error);
    // Whatever made it unreadable before, another process may have set it
    // aside and written a good file since.
    unreadableOnDisk_ = error.error != QJsonParseError::NoError || !document.isObject();
    if (unreadableOnDisk_)
        return std::nullopt;
    return document.object();
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return entries_.contains(key);
}

QJsonValue UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const QJsonValue stored = entries_.value(key);
    if (decodeData(stored))
        return QJsonValue(QJsonValue::Undefined);
    return stored;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return decodeData(entries_.value(key));
}

void UserDefaults::refreshFromDisk()
{
    // Another instance of the program (a relaunch overlaps the old one for a
    // moment) may have written other keys since we read the file; our own
    // changes that could not be written yet stay on top of them.
    std::optional<QJsonObject> onDisk = readFile();
    // With nothing usable on disk, the entries in memory stay as they are and remain the only copy
    // this object works from.
    if (!onDisk)
        return;
    entries_ = std::move(*onDisk);
    // If the file now holds {a: 1, b: 5} and a = 2 is still unwritten, the result is {a: 2, b: 5}:
    // the other process keeps b, and our a wins.
    for (const auto& [key, entry] : unwritten_) {
        if (entry)
            entries_.insert(key, *entry);
        else
            entries_.remove(key);
    }
}

void UserDefaults::change(const QString& key, const std::optional<QJsonValue>& entry)
{
    if (entry)
        entries_.insert(key, *entry);
    else
        entries_.remove(key);
    // A removal is remembered too, as an empty entry; without it the key would come back from the
    // file at the next refresh. Only the last change of a key is kept, so setting and then
    // removing it leaves just the removal.
    unwritten_.insert_or_assign(key, entry);
}

void UserDefaults::setValue(const QString& key, const QJsonValue& value)
{
    mutate(key, value);
}

void UserDefaults::setData(const QString& key, const QByteArray& bytes)
{
    mutate(key, encodeData(bytes));
}

void UserDefaults::remove(const QString& key)
{
    mutate(key, std::nullopt);
}

void UserDefaults::mutate(const QString& key, const std::optional<QJsonValue>& entry)
{
    std::unique_lock lock(mutex_);
    // Must come before the write: the file is replaced as a whole, so keys written by another
    // process would be lost if they were not merged in first.
    refreshFromDisk();
    change(key, entry);
    // The result can be ignored, since a failed write leaves the change in unwritten_ for the next
    // change or synchronize() to try again.
    writeLocked();
    reportToHandlers(lock);
}

bool UserDefaults::writeLocked()
{
    if (unwritten_.empty())
        return true;
    // Not noted as a write problem; readProblem() tells of this state instead.
    if (cannotRead_)
        return false; // kept in memory only
    const QFileInfo info(filePath_);
    std::error_code folderError;
    std::filesystem::create_directories(QFile::encodeName(info.absolutePath()).toStdString(), folderError);
    if (folderError) {
        noteWriteProblem(QStringLiteral("cannot create the folder"), folderError);
        return false;
    }
    // A file we cannot parse is kept beside the new one instead of being
    // replaced silently: a person may still want what is in it, and what an
    // earlier damage left there too.
    if (unreadableOnDisk_) {
        const atomicfile::ReadResult damaged = atomicfile::readRegularFile(filePath_.toStdString(), kMaxFileBytes);
        if (damaged) {
            const std::string name = info.fileName().toStdString();
            int n = 0;
            // n is raised before use, so the first name offered is asideName(name, 1); an empty
            // result ends the search once the numbers run out. If no copy can be made, the write
            // is given up and the damaged file stays in place.
            const atomicfile::NewFileResult kept = atomicfile::writeNew(
                info.absolutePath().toStdString(), *damaged.bytes, [&]() -> std::optional<std::string> {
                    if (++n > files::kMostAsideCopies)
                        return std::nullopt;
                    return files::asideName(name, n);
                });
            if (!kept) {
                noteWriteProblem(QString::fromStdString(kept.error));
                return false;
            }
            const QString copy = QDir(info.absolutePath()).filePath(QString::fromStdString(kept.name));
            std::fprintf(stderr, "velmora: %s could not be read; it was copied to %s before a new file replaces it\n",
                         qPrintable(filePath_), qPrintable(copy));
            unreportedSetAside_ = copy;
        }
        // Cleared before the write, so that if it fails, a retry through synchronize(), which does
        // not read the file again, makes no second copy.
        unreadableOnDisk_ = false;
    }
    const QByteArray bytes = QJsonDocument(entries_).toJson(QJsonDocument::Indented);
    atomicfile::WriteOptions options;
    options.followLinks = true;
    const atomicfile::WriteResult written =
        atomicfile::write(filePath_.toStdString(), std::string_view(bytes.constData(), bytes.size()), options);
    if (!written) {
        noteWriteProblem(QString::fromStdString(written.error));
        return false;
    }
    // The file now holds all of entries_, so no change is pending. Resetting writeFailing_ lets
    // the next failure be reported as a new one.
    unwritten_.clear();
    writeFailing_ = false;
    ++writeCount_;
    return true;
}

void UserDefaults::noteWriteProblem(QString detail, std::error_code folderError)
{
    if (writeFailing_)
        return;
    writeFailing_ = true;
    WriteProblem problem;
    problem.folder = QFileInfo(filePath_).absolutePath();
    // Zero when the caller passed no error code. The check below then fills in errno if the folder
    // refuses writing; for a folder that allows it, the value stays 0 and only the detail explains
    // the failure.
    problem.systemError = folderError.value();
    // The write names the step that failed; whether the folder may be
    // written at all (a read-only disk, no permission) says why.
    if (problem.systemError == 0 && ::access(QFile::encodeName(problem.folder).constData(), W_OK) != 0)
        problem.systemError = errno;
    problem.detail = folderError ? detail + QStringLiteral(": ") + QString::fromStdString(folderError.message())
                                 : std::move(detail);
    std::fprintf(stderr, "velmora: the settings cannot be saved in %s (%s); changes last until the program ends\n",
                 qPrintable(problem.folder), qPrintable(problem.detail));
    unreportedWriteProblem_ = std::move(problem);
}

std::optional<QString> UserDefaults::copyAside(const QString& key)
{
    std::unique_lock lock(mutex_);
    refreshFromDisk();
    if (!entries_.contains(key))
        return std::nullopt;
    // Numbers are tried from 1 upwards, so if the first aside name is taken and the second is
    // free, the copy goes to the second. The name is returned even if the write fails, because the
    // copy is then held in memory as an unwritten change.
    for (int n = 1; n <= files::kMostAsideCopies; ++n) {
        const QString aside = QString::fromStdString(files::asideName(key.toStdString(), n));
        if (entries_.contains(aside))
            continue;
        change(aside, entries_.value(key));
        writeLocked();
        reportToHandlers(lock);
        return aside;
    }
    return std::nullopt;
}

bool UserDefaults::synchronize()
{
    std::unique_lock lock(mutex_);
    // Kept before the handlers run, since they may change these defaults and so alter what a later
    // check would say.
    const bool written = writeLocked();
    reportToHandlers(lock);
    return written;
}

void UserDefaults::setSetAsideHandler(std::function<void(const QString& copyPath)> handler)
{
    std::unique_lock lock(mutex_);
    setAsideHandler_ = std::move(handler);
    reportToHandlers(lock);
}

void UserDefaults::setWriteProblemHandler(std::function<void(const WriteProblem&)> handler)
{
    std::unique_lock lock(mutex_);
    writeProblemHandler_ = std::move(handler);
    reportToHandlers(lock);
}

// Takes the pending reports out while the lock is held, so each is delivered once; a report
// without a handler stays pending. The lock may be released on return, so callers must not touch
// guarded members afterwards.
void UserDefaults::reportToHandlers(std::unique_lock<std::mutex>& lock)
{
    std::optional<QString> copy;
    std::optional<WriteProblem> problem;
    if (setAsideHandler_)
        copy = std::exchange(unreportedSetAside_, std::nullopt);
    if (writeProblemHandler_)
        problem = std::exchange(unreportedWriteProblem_, std::nullopt);
    if (!copy && !problem)
        return;
    // The handlers may read or write these defaults themselves.
    const std::function<void(const QString&)> setAsideHandler = setAsideHandler_;
    // Copies, because another thread may replace the members once the lock is released.
    const std::function<void(const WriteProblem&)> writeProblemHandler = writeProblemHandler_;
    lock.unlock();
    if (copy)
        setAsideHandler(*copy);
    if (problem)
        writeProblemHandler(*problem);
}

std::optional<QString> UserDefaults::readProblem() const
{
    std::lock_guard lock(mutex_);
    return cannotRead_;
}

int UserDefaults::writeCount() const
{
    std::lock_guard lock(mutex_);
    return writeCount_;
}
