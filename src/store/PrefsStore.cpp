#include "store/PrefsStore.h"

#include "system/UserDefaults.h"

#include <cstdio>
#include <utility>

#ifndef VELMORA_LEGACY_SUITE
#define VELMORA_LEGACY_SUITE "tarnell"
#endif

const QString PrefsStore::legacyDomain = QStringLiteral(VELMORA_LEGACY_SUITE);

PrefsStore::PrefsStore(UserDefaults& standard, UserDefaults& legacy, std::optional<QByteArray> prefsOverride,
                       QObject* parent)
    : QObject(parent), standard_(standard), legacy_(legacy), overrideSet_(prefsOverride.has_value())
{
    load(prefsOverride);
}

PrefsStore& PrefsStore::shared()
{
    static UserDefaults legacy(legacyDomain);
    static PrefsStore store(UserDefaults::standard(), legacy,
                            qEnvironmentVariableIsSet("TARNELL_PREFS")
                                ? std::optional<QByteArray>(qgetenv("TARNELL_PREFS"))
                                : std::nullopt);
    return store;
}

bool PrefsStore::firstLaunch()
{
    return shared().wasFirstLaunch();
}

void PrefsStore::load(const std::optional<QByteArray>& prefsOverride)
{
    // The legacy key is looked up in the current suite, as its name was once
    // stored there too; the legacy suite is only a source of migration.
    firstLaunch_ = !standard_.contains(key) && !standard_.contains(legacyKey);

    const Prefs start = Prefs().normalized();
    prefs_ = start;

    if (prefsOverride) {
        if (std::optional<Prefs> decoded = Prefs::decode(*prefsOverride)) {
            setPrefs(*decoded);
            return;
        }
    }
    if (std::optional<QByteArray> stored = standard_.data(key)) {
        if (std::optional<PrefsRecord> record = Prefs::decodeRecord(*stored)) {
            otherKeys_ = record->otherKeys;
            // A value of another type gave way to its default: the record as
            // it stood is kept, as a damaged one is, before a write replaces it.
            setAsideStoredRecord_ = record->valuesReplaced;
            const Prefs normalized = record->prefs.normalized();
            setPrefs(normalized);
            if (!(normalized == record->prefs))
                save();
            return;
        }
    }
    // Damaged by hand or by another program: every preference falls back,
    // but the record is kept for a person to look at.
    setAsideStoredRecord_ = standard_.contains(key);
    if (std::optional<QByteArray> stored = legacy_.data(legacyKey)) {
        if (std::optional<Prefs> decoded = Prefs::decode(*stored)) {
            setPrefs(decoded->normalized());
            // Migration writes the record under the current key even while
            // the override is set; the legacy value stays where it is.
            if (std::optional<QByteArray> bytes = prefs().encode())
                storeRecord(*bytes);
            return;
        }
    }
    setPrefs(start);
}

Prefs PrefsStore::prefs() const
{
    std::lock_guard lock(mutex_);
    return prefs_;
}

void PrefsStore::setPrefs(const Prefs& prefs)
{
    emit prefsWillChange();
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = !(prefs_ == prefs);
        prefs_ = prefs;
    }
    emit prefsChanged();
    if (changed)
        save();
}

void PrefsStore::update(const std::function<void(Prefs&)>& change)
{
    Prefs copy = prefs();
    change(copy);
    setPrefs(copy);
}

void PrefsStore::save()
{
    if (overrideSet_)
        return;
    const std::optional<QByteArray> bytes = prefs().encode(otherKeys_);
    if (!bytes)
        return;
    storeRecord(*bytes);
}

void PrefsStore::storeRecord(const QByteArray& bytes)
{
    if (setAsideStoredRecord_) {
        // Under unreadableKey, or "-2", "-3", ... when an earlier damage
        // is still kept there.
        const std::optional<QString> aside = standard_.copyAside(key);
        setAsideStoredRecord_ = false;
        // A copy that stays in memory (a read-only settings folder) is not
        // one to point to; the record on disk is then left as it was.
        if (aside && standard_.synchronize()) {
            std::fprintf(stderr,
                         "velmora: the preferences in %s held values that could not be read; they are back to "
                         "their defaults, and the record as it stood was kept under %s\n",
                         qPrintable(standard_.filePath()), qPrintable(*aside));
            unreportedRecordAside_ = aside;
        }
    }
    standard_.setData(key, bytes);
    standard_.synchronize();
    reportRecordSetAside();
}

void PrefsStore::setRecordSetAsideHandler(RecordSetAsideHandler handler)
{
    recordSetAsideHandler_ = std::move(handler);
    reportRecordSetAside();
}

void PrefsStore::reportRecordSetAside()
{
    if (unreportedRecordAside_ && recordSetAsideHandler_)
        recordSetAsideHandler_(*std::exchange(unreportedRecordAside_, std::nullopt), standard_.filePath());
}

void PrefsStore::resetLayout()
{
    update([](Prefs& prefs) {
        const Prefs defaults;
        prefs.sidebarWidth = defaults.sidebarWidth;
        prefs.inspectorWidth = defaults.inspectorWidth;
        prefs.filmTrackH = defaults.filmTrackH;
        prefs.waveTrackH = defaults.waveTrackH;
        prefs.tracksVersion = defaults.tracksVersion;
        prefs.timelinePaneH = defaults.timelinePaneH;
    });
    emit prefsReset();
}

void PrefsStore::resetSettings()
{
    update([](Prefs& prefs) {
        const Prefs defaults;
        prefs.serviceBaseURL = defaults.serviceBaseURL;
        prefs.serviceNetworkEnabled = defaults.serviceNetworkEnabled;
        prefs.showServiceDebug = defaults.showServiceDebug;
        prefs.checkUpdates = defaults.checkUpdates;
        prefs.nameTemplate = defaults.nameTemplate;
        prefs.outputMode = defaults.outputMode;
        prefs.outputFolder = defaults.outputFolder;
        prefs.recentFolders = defaults.recentFolders;
        prefs.concurrency = defaults.concurrency;
        prefs.verifyAfterExport = defaults.verifyAfterExport;
        prefs.outputContainer = defaults.outputContainer;
        prefs.preserveCreationDate = defaults.preserveCreationDate;
        prefs.nameConflict = defaults.nameConflict;
        prefs.restoreLastProject = defaults.restoreLastProject;
        prefs.proxyEnabled = defaults.proxyEnabled;
        prefs.proxyMaxDays = defaults.proxyMaxDays;
        prefs.proxyFollowProject = defaults.proxyFollowProject;
        prefs.proxyMaxGB = defaults.proxyMaxGB;
    });
    emit prefsReset();
}

void PrefsStore::resetAll()
{
    setPrefs(Prefs());
    emit prefsReset();
}
