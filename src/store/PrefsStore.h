#pragma once

#include "store/Prefs.h"

#include <QObject>
#include <QSize>
#include <functional>
#include <mutex>
#include <optional>

class UserDefaults;

// Holds the current preferences record, loads it once on creation, writes it
// back whenever an assignment changes it, and offers the three resets.
//
// Reading from a worker thread is safe (each read is a copy taken under a
// lock), but an export batch should take one copy when it starts and keep it:
// a record read half-way through a batch may differ from the one it began with.
class PrefsStore : public QObject {
    Q_OBJECT

public:
    static inline const QString key = QStringLiteral("velmora.prefs.v1");
    static inline const QString legacyKey = QStringLiteral("tarnell.prefs.v1");
    // Where a stored record that could not be read, or that held a value of
    // another type than its key's, is copied, as it stood,
    // before a new record replaces it; a later damage goes to the same key
    // with "-2", "-3", ... (files::asideName), never over an earlier copy.
    static inline const QString unreadableKey = QStringLiteral("velmora.prefs.v1.unreadable");
    // The user-defaults suite of the program's former identifier.
    static const QString legacyDomain;
    // The main window's content size that a layout reset restores.
    static constexpr QSize defaultWindowSize{1120, 700};

    // `prefsOverride` is the value of TARNELL_PREFS when it is set: it
    // replaces the stored record for this run, and while it is set nothing is
    // ever written.
    PrefsStore(UserDefaults& standard, UserDefaults& legacy, std::optional<QByteArray> prefsOverride,
               QObject* parent = nullptr);

    // The process's store, over the real user defaults and environment.
    static PrefsStore& shared();
    // True when neither the current nor the legacy key had any value in the
    // standard user defaults when the shared store was created.
    static bool firstLaunch();

    bool wasFirstLaunch() const { return firstLaunch_; }

    Prefs prefs() const;
    // Notifies on every assignment; saves only when the record changed.
    void setPrefs(const Prefs& prefs);
    // Reads, changes and assigns back: one notification, one save at most.
    void update(const std::function<void(Prefs&)>& change);

    // Writes the current record (nothing while the override is set).
    void save();

    void resetLayout();
    void resetSettings();
    void resetAll();

    // Told the key a stored record that did not read whole was copied to,
    // and the settings file that holds it, once the copy is on disk, before
    // the first new record replaced it: every value that read was kept, the
    // others fell back to their defaults. Said on stderr too. A copy made
    // before any handler was set is told to the first one set.
    using RecordSetAsideHandler = std::function<void(const QString& asideKey, const QString& filePath)>;
    void setRecordSetAsideHandler(RecordSetAsideHandler handler);

signals:
    // Before the record is replaced, on every assignment, changed or not.
    void prefsWillChange();
    // After the record was replaced, on every assignment, changed or not.
    void prefsChanged();
    // After each of the three resets.
    void prefsReset();

private:
    void load(const std::optional<QByteArray>& prefsOverride);
    void storeRecord(const QByteArray& bytes);

    UserDefaults& standard_;
    UserDefaults& legacy_;
    bool overrideSet_ = false;
    bool firstLaunch_ = false;
    // The suite holds a record under `key` that could not be read, or held a
    // value of another type: it is copied aside before a write replaces it.
    bool setAsideStoredRecord_ = false;
    RecordSetAsideHandler recordSetAsideHandler_;
    std::optional<QString> unreportedRecordAside_;
    void reportRecordSetAside();
    // Keys of the stored record that this version does not know: written
    // back with every save, for the version that wrote them.
    QJsonObject otherKeys_;
    mutable std::mutex mutex_;
    Prefs prefs_;
};
