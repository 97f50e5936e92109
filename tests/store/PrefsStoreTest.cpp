/*
 * Exercises how PrefsStore picks its starting record, when it writes, and what it keeps of data it
 * cannot fully read. Most tests seed the standard or legacy suite of a DefaultsFolder, build a
 * store on it, change or reset the preferences, and compare the outcome with an expected Prefs.
 * Seeding has to come before makeStore, because loading and migration happen while the store is
 * built. Write counts tell a silent load from one that saved, and a second UserDefaults on the
 * same folder shows what was really stored.
 */
#include "StoreTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

// The stored record is tried first, then the legacy one, then the defaults. A first launch is
// reported when the current key is absent, even if a legacy record supplies the values; an
// unreadable stored record still counts as an earlier launch.
TEST(PrefsStore, LoadsFromTheFirstSourceThatDecodes)
{
    struct Case {
        const char* name;
        // Without a value the key is not set at all, which is a different case from a record that
        // is present but unreadable.
        std::optional<QByteArray> stored;
        std::optional<QByteArray> legacy;
        std::function<void(Prefs&)> expected; // applied to a default record
        bool firstLaunch;
        int writes;
    };
    // The write counts add up from separate steps. For "old template", concurrency 3 differs from
    // the defaults, so the assignment saves once, and the write-back of the renamed template makes
    // two. "only theme" needs no migration and stops at one. "legacy only" again has two: the
    // assignment and the migration write.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, [](Prefs&) {}, true, 0},
        {"only theme", R"({"theme":"midnight"})", std::nullopt, [](Prefs& p) { p.theme = "midnight"; }, false, 1},
        // Normalising gives the default record: the assignment saves nothing,
        // the write-back of the migrated record is the one write.
        {"old layout migrated and written back once", R"({"layoutVersion":3,"sidebarWidth":300})", std::nullopt,
         [](Prefs&) {}, false, 1},
        {"old template", R"({"nameTemplate":"{源名}_cut","concurrency":3})", std::nullopt,
         [](Prefs& p) { p.concurrency = 3; }, false, 2},
        // Migration: the unreadable record is copied aside, the assignment
        // saves a record that differs from the defaults, and the migrated
        // record is then written once more.
        {"top-level array falls through to legacy", "[1,2,3]", R"({"theme":"graphite"})",
         [](Prefs& p) { p.theme = "graphite"; }, false, 3},
        {"top-level array, no legacy: defaults", "[1,2,3]", std::nullopt, [](Prefs&) {}, false, 0},
        {"legacy only", std::nullopt, R"({"theme":"contrast","nameTemplate":"{源名}"})",
         [](Prefs& p) { p.theme = "contrast"; }, true, 2},
        {"legacy equal to the defaults is still written", std::nullopt, R"({})", [](Prefs&) {}, true, 1},
        {"legacy that is not JSON", std::nullopt, "garbage", [](Prefs&) {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsFolder defaults;
        if (c.stored)
            defaults.standard->setData(PrefsStore::key, *c.stored);
        if (c.legacy)
            defaults.legacy->setData(PrefsStore::legacyKey, *c.legacy);
        // Taken after the seeding, so that the difference below counts the store's own writes and
        // not the setData call above.
        const int writesBefore = defaults.standard->writeCount();

        auto store = defaults.makeStore();
        Prefs expected;
        c.expected(expected);
        EXPECT_EQ(store->prefs(), expected);
        EXPECT_EQ(store->wasFirstLaunch(), c.firstLaunch);
        EXPECT_EQ(defaults.standard->writeCount() - writesBefore, c.writes);
        if (c.writes > 0) {
            // Checked only when something was written, since otherwise the suite may hold no
            // record or still the damaged one.
            EXPECT_EQ(defaults.storedPrefs(), expected);
        }
        // The legacy record is never removed.
        if (c.legacy) {
            EXPECT_EQ(defaults.legacy->data(PrefsStore::legacyKey), c.legacy);
        }
    }
}

// The copy is made on the way to the first write, so the test has to cause one. In the cases
// without a legacy record, loading leaves the defaults in place and writes nothing; the update to
// concurrency 3 is what replaces the damaged record.
TEST(PrefsStore, AnUnreadableStoredRecordIsKeptBeforeANewOneReplacesIt)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        std::optional<QByteArray> legacy;
    };
    // The damage comes in three kinds: text cut off in mid-string, valid JSON of the wrong shape,
    // and a value that was not stored as data at all. The last case lets migration do the
    // replacing, during the load.
    const Case cases[] = {
        {"not JSON", [](UserDefaults& d) { d.setData(PrefsStore::key, "{\"theme\": \"midn"); }, std::nullopt},
        {"not an object", [](UserDefaults& d) { d.setData(PrefsStore::key, "[1,2,3]"); }, std::nullopt},
        {"not a data value", [](UserDefaults& d) { d.setValue(PrefsStore::key, QStringLiteral("text")); }, std::nullopt},
        {"replaced by the legacy record", [](UserDefaults& d) { d.setData(PrefsStore::key, "[1,2,3]"); },
         R"({"theme":"graphite"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsFolder defaults;
        c.store(*defaults.standard);
        if (c.legacy)
            defaults.legacy->setData(PrefsStore::legacyKey, *c.legacy);
        // Both forms are read before the store exists, because afterwards the key holds the new
        // record. The raw value is needed beside the data for the case stored with setValue, whose
        // content is a plain text.
        const QJsonValue damaged = UserDefaults(QStringLiteral("velmora"), defaults.folder.path()).value(PrefsStore::key);
        const std::optional<QByteArray> damagedData = defaults.standard->data(PrefsStore::key);

        auto store = defaults.makeStore();
        store->update([](Prefs& prefs) { prefs.concurrency = 3; });
        // Stops the test here if nothing was stored, since the next line dereferences the result.
        ASSERT_TRUE(defaults.storedPrefs());
        EXPECT_EQ(defaults.storedPrefs()->concurrency, 3);

        const UserDefaults reread(QStringLiteral("velmora"), defaults.folder.path());
        EXPECT_EQ(reread.data(PrefsStore::unreadableKey), damagedData);
        EXPECT_EQ(reread.value(PrefsStore::unreadableKey), damaged);
        // Two reads that both found nothing would also compare equal, so the presence of the copy
        // is checked by itself.
        EXPECT_TRUE(reread.contains(PrefsStore::unreadableKey));
    }
}

// A record damaged again later is kept beside the first copy, not over it.
TEST(PrefsStore, EveryDamagedRecordKeepsItsOwnCopy)
{
    DefaultsFolder defaults;
    // Three different texts, so that a copy in the wrong place or one written over another would
    // show.
    const QByteArray damages[] = {"{\"theme\": \"midn", "[1,2,3]", "{\"theme\""};
    for (const QByteArray& damage : damages) {
        // Puts damage over the good record that the previous pass saved. The new store made on the
        // next line then meets an unreadable record while earlier copies are already there.
        defaults.standard->setData(PrefsStore::key, damage);
        defaults.makeStore()->update([](Prefs& prefs) { prefs.concurrency = 3; });
    }
    const UserDefaults reread(QStringLiteral("velmora"), defaults.folder.path());
    EXPECT_EQ(reread.data(PrefsStore::unreadableKey), damages[0]);
    // The first copy has the bare key and numbering starts at 2, so three damaged records end at
    // "-3" and "-4" must not exist.
    EXPECT_EQ(reread.data(PrefsStore::unreadableKey + "-2"), damages[1]);
    EXPECT_EQ(reread.data(PrefsStore::unreadableKey + "-3"), damages[2]);
    EXPECT_FALSE(reread.contains(PrefsStore::unreadableKey + "-4"));
    ASSERT_TRUE(defaults.storedPrefs());
    EXPECT_EQ(defaults.storedPrefs()->concurrency, 3);
}

// A record another version wrote: keys this one does not know go back with
// every save, and one whose values of another type give way to defaults is
// kept as it stood before the first write replaces it. Nothing else is kept:
// a null, a number held to its limits or a missing key loses nothing.
TEST(PrefsStore, ARecordThisVersionTakesOnlyInPartLosesNothing)
{
    struct Case {
        const char* name;
        QByteArray stored;
        std::function<void(Prefs&)> expected; // applied to a default record
        // True when a known key holds a value of the wrong type, so that falling back to the
        // default would lose what was written there.
        bool keptAside;
    };
    // Compare the two concurrency rows with numbers: 2.5 is no whole number, so the default is
    // used and the record is kept aside, while 9 is held to 4 and counts as understood. An unknown
    // key alone causes no copy either, because it travels along in the record itself.
    const Case cases[] = {
        {"values of other types and an unknown key",
         R"({"concurrency":"3","outputFolder":123,"recentFolders":"notalist","futureKey":"for a later version"})",
         [](Prefs&) {}, true},
        {"a list with an element of another type", R"({"recentFolders":["/a",7],"futureKey":{"x":[1,2]}})",
         [](Prefs&) {}, true},
        {"a fraction where a whole number belongs", R"({"concurrency":2.5,"futureKey":null})", [](Prefs&) {}, true},
        {"a text where a switch belongs", R"({"checkUpdates":"no","futureKey":false})", [](Prefs&) {}, true},
        {"only an unknown key", R"({"theme":"midnight","futureKey":[1,"two"]})",
         [](Prefs& p) { p.theme = "midnight"; }, false},
        {"null and a number past its limit", R"({"concurrency":9,"language":null,"futureKey":7})",
         [](Prefs& p) { p.concurrency = 4; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsFolder defaults;
        defaults.standard->setData(PrefsStore::key, c.stored);
        // Compared as a JSON value so that nested objects, lists and null are covered too. In Qt a
        // missing key gives an undefined value, which differs from null, so the row with a null
        // futureKey would fail if the key were dropped.
        const QJsonValue future = QJsonDocument::fromJson(c.stored).object().value("futureKey");

        auto store = defaults.makeStore();
        Prefs expected;
        c.expected(expected);
        EXPECT_EQ(store->prefs(), expected);

        // The first change writes the record, then a reset writes it again.
        store->update([](Prefs& prefs) { prefs.theme = "graphite"; });
        // A reset returns the known fields to their defaults but must not drop the unknown key,
        // which is why the record is examined after it.
        store->resetAll();

        const UserDefaults reread(QStringLiteral("velmora"), defaults.folder.path());
        const QJsonObject written = QJsonDocument::fromJson(reread.data(PrefsStore::key).value_or("")).object();
        EXPECT_EQ(written.value("futureKey"), future) << "kept as it stood";
        // The last write came from resetAll, so every known field reads as its default although
        // futureKey is still in the object.
        EXPECT_EQ(Prefs::fromJson(written), Prefs());
        if (c.keptAside)
            EXPECT_EQ(reread.data(PrefsStore::unreadableKey), c.stored);
        else
            EXPECT_FALSE(reread.contains(PrefsStore::unreadableKey));
        // Two writes followed the load, yet the copy belongs to the first replacement alone; a
        // second one would hold a record this store wrote itself.
        EXPECT_FALSE(reread.contains(PrefsStore::unreadableKey + "-2")) << "kept once";
    }
}

// A number that cannot be read (past what a double holds, or a NaN or an
// infinity as some writers put them in JSON) costs its own field alone:
// every other value is kept, a text that only looks like one stays text, and
// the record as it stood is copied aside before the first write replaces
// it, which the handler hears of once, with the file that holds the copy.
TEST(PrefsStore, ANumberThatCannotBeReadCostsOnlyItsOwnField)
{
    // The texts contain "1e400" and "NaN" on purpose, once behind an escaped quote. Handling of
    // bad numbers that lost track of where a string begins or ends would alter these fields.
    const QByteArray others =
        R"("outputFolder":"/out/1e400 NaN","nameTemplate":"a\"1e400\"{原名}","concurrency":3,"recentFolders":["/a"])";
    struct Case {
        const char* key;
        const char* value;
    };
    // Covers both ends of the range: 1e400 is too large for a double and 1e-400 too small to be
    // told from zero. The futureKey row shows that a bad number under an unknown key also leaves
    // the known fields alone.
    const Case cases[] = {
        {"sidebarWidth", "1e400"},   {"sidebarWidth", "NaN"},         {"inspectorWidth", "-Infinity"},
        {"filmTrackH", "1e-400"},    {"lastUpdateCheck", "-1e400"},  {"futureKey", "Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        DefaultsFolder defaults;
        // Joined by hand, since these values are not valid JSON or do not fit a double, and a JSON
        // writer could not produce them. The first case ends in ,"sidebarWidth":1e400}.
        const QByteArray stored = "{" + others + ",\"" + c.key + "\":" + c.value + "}";
        defaults.standard->setData(PrefsStore::key, stored);

        auto store = defaults.makeStore();
        // The field named by the case is left at its default here, and the four others carry the
        // values from the text above.
        Prefs expected;
        expected.outputFolder = "/out/1e400 NaN";
        expected.nameTemplate = "a\"1e400\"{原名}";
        expected.concurrency = 3;
        expected.recentFolders = QStringList{"/a"};
        EXPECT_EQ(store->prefs(), expected);

        // The load wrote the record it read (it differs from the defaults),
        // after the copy; the handler set later hears of it, once.
        std::vector<std::pair<QString, QString>> told;
        store->setRecordSetAsideHandler([&](const QString& key, const QString& file) { told.emplace_back(key, file); });
        store->update([](Prefs& prefs) { prefs.theme = "graphite"; });
        // A second saved change, to show that the handler is not called again for a later write.
        store->update([](Prefs& prefs) { prefs.theme = "midnight"; });

        const UserDefaults reread(QStringLiteral("velmora"), defaults.folder.path());
        EXPECT_EQ(reread.data(PrefsStore::unreadableKey), stored);
        // One entry in the list proves both that the copy made before the handler was set is still
        // reported and that it is reported once.
        EXPECT_EQ(told, (std::vector<std::pair<QString, QString>>{{PrefsStore::unreadableKey, reread.filePath()}}));
        expected.theme = "midnight";
        EXPECT_EQ(defaults.storedPrefs(), expected);
    }
}

// The presence of the old key in the standard suite is enough to rule out a first launch, whatever
// its value: here it is a plain text and no record. A legacy record in the legacy suite does not
// have this effect, as the load cases show.
TEST(PrefsStore, FirstLaunchLooksForTheLegacyKeyInTheCurrentSuite)
{
    DefaultsFolder defaults;
    defaults.standard->setValue(PrefsStore::legacyKey, QStringLiteral("anything"));
    EXPECT_FALSE(defaults.makeStore()->wasFirstLaunch());
}

TEST(PrefsStore, OverrideIsUsedAndNothingIsEverWritten)
{
    const QByteArray stored = R"({"theme":"midnight","concurrency":3})";
    struct Case {
        const char* name;
        QByteArray override;
        std::function<void(Prefs&)> expected;
    };
    // An override that decodes is taken as it stands: layout version 3 and width 300 stay, where a
    // stored record with the same values would be migrated to 4 and 240. One that does not decode,
    // or is empty, gives way to the stored record, but saving stays off.
    const Case cases[] = {
        {"object override wins, unnormalised", R"({"theme":"contrast","layoutVersion":3,"sidebarWidth":300})",
         [](Prefs& p) {
             p.theme = "contrast";
             p.layoutVersion = 3;
             p.sidebarWidth = 300;
         }},
        {"override that is not JSON loads the stored record", "not json",
         [](Prefs& p) {
             p.theme = "midnight";
             p.concurrency = 3;
         }},
        {"empty override", "",
         [](Prefs& p) {
             p.theme = "midnight";
             p.concurrency = 3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsFolder defaults;
        defaults.standard->setData(PrefsStore::key, stored);
        const int writesBefore = defaults.standard->writeCount();

        auto store = defaults.makeStore(c.override);
        Prefs expected;
        c.expected(expected);
        EXPECT_EQ(store->prefs(), expected);

        // The value 4 differs from the stored 3, so a save that got through would change both the
        // write count and the bytes compared below. The reset and the direct save try the two
        // other ways to write.
        store->update([](Prefs& p) { p.concurrency = 4; });
        store->resetAll();
        store->save();
        EXPECT_EQ(defaults.standard->writeCount(), writesBefore);
        EXPECT_EQ(defaults.standard->data(PrefsStore::key), stored);
    }
}

// The write-back of a migrated legacy record is the one write that an override does not hold back.
// It happens during the load, so the record is already in the standard suite when the store is
// first used.
TEST(PrefsStore, LegacyMigrationWritesEvenWithAnOverrideThatDidNotDecode)
{
    DefaultsFolder defaults;
    defaults.legacy->setData(PrefsStore::legacyKey, R"({"theme":"graphite"})");
    auto store = defaults.makeStore(QByteArray("not json"));
    EXPECT_EQ(store->prefs().theme, QStringLiteral("graphite"));
    ASSERT_TRUE(defaults.storedPrefs().has_value());
    EXPECT_EQ(defaults.storedPrefs()->theme, QStringLiteral("graphite"));
    // Changes during the run stay unsaved all the same.
    store->update([](Prefs& p) { p.theme = "warm"; });
    EXPECT_EQ(defaults.storedPrefs()->theme, QStringLiteral("graphite"));
}

TEST(PrefsStore, EveryAssignmentNotifiesOnlyAChangeSaves)
{
    DefaultsFolder defaults;
    auto store = defaults.makeStore();
    QSignalSpy willChange(store.get(), &PrefsStore::prefsWillChange);
    QSignalSpy changed(store.get(), &PrefsStore::prefsChanged);
    std::vector<QString> seenBefore;
    // Reads the preferences from inside the signal, which shows whether the old or the new value
    // is in place at that moment.
    QObject::connect(store.get(), &PrefsStore::prefsWillChange,
                     [&] { seenBefore.push_back(store->prefs().outputFolder); });

    // Assigns an equal record: both signals are sent, but nothing is written, so the suite still
    // has no record.
    store->setPrefs(store->prefs());
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(defaults.standard->writeCount(), 0);
    EXPECT_FALSE(defaults.storedPrefs().has_value());

    store->update([](Prefs& p) { p.outputFolder = "/out"; });
    EXPECT_EQ(willChange.count(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(defaults.standard->writeCount(), 1);
    EXPECT_EQ(defaults.storedPrefs()->outputFolder, QStringLiteral("/out"));
    // Observers hear of the assignment before the value changes.
    EXPECT_EQ(seenBefore, (std::vector<QString>{"", ""}));

    // The same folder as before, so this goes like the first assignment: a third notification and
    // still one write.
    store->update([](Prefs& p) { p.outputFolder = "/out"; });
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(defaults.standard->writeCount(), 1);
}

TEST(PrefsStore, ResetsKeepWhatTheyShould)
{
    DefaultsFolder defaults;
    auto store = defaults.makeStore();
    // The sizes and versions are set away from their defaults, such as 300 against 240 for the
    // sidebar, so that a field that was kept can be told from one that was reset.
    Prefs custom;
    custom.language = "en";
    custom.theme = "midnight";
    custom.playMode = "whole";
    custom.serviceBaseURL = "https://example.invalid";
    custom.checkUpdates = false;
    custom.lastUpdateCheck = 1000.0;
    custom.updateFailCount = 2;
    custom.playheadFollowsHandle = false;
    custom.nameTemplate = "{原名}_{日期}";
    custom.outputMode = "folder";
    custom.outputFolder = "/out";
    custom.recentFolders = {"/out"};
    custom.concurrency = 4;
    custom.proxyEnabled = true;
    custom.sidebarWidth = 300;
    custom.filmTrackH = 80;
    custom.tracksVersion = 5;
    custom.timelinePaneH = 400;
    custom.layoutVersion = 7;
    store->setPrefs(custom);
    QSignalSpy reset(store.get(), &PrefsStore::prefsReset);

    // Sizes and the tracks version go back to their defaults (240, 108, 231 and 2). The layout
    // version stays at 7, and so do the settings that have nothing to do with layout.
    store->resetLayout();
    Prefs expected = custom;
    expected.sidebarWidth = 240;
    expected.filmTrackH = 108;
    expected.tracksVersion = 2;
    expected.timelinePaneH = 231;
    EXPECT_EQ(store->prefs(), expected);
    EXPECT_EQ(store->prefs().layoutVersion, 7);

    // Starts the second reset from the full custom record again, since resetLayout has already
    // changed the sizes.
    store->setPrefs(custom);
    store->resetSettings();
    // Begins with the defaults and copies back what has to survive. A field not copied here, such
    // as nameTemplate, concurrency or proxyEnabled, is thereby required to be reset.
    expected = Prefs();
    // The two members have the same type, so one list of member pointers serves both; language is
    // optional and is copied separately.
    for (auto kept : {&Prefs::theme, &Prefs::playMode})
        expected.*kept = custom.*kept;
    expected.language = custom.language;
    expected.lastUpdateCheck = custom.lastUpdateCheck;
    expected.updateFailCount = custom.updateFailCount;
    expected.playheadFollowsHandle = custom.playheadFollowsHandle;
    expected.sidebarWidth = custom.sidebarWidth;
    expected.filmTrackH = custom.filmTrackH;
    expected.tracksVersion = custom.tracksVersion;
    expected.timelinePaneH = custom.timelinePaneH;
    expected.layoutVersion = custom.layoutVersion;
    EXPECT_EQ(store->prefs(), expected);

    store->resetAll();
    EXPECT_EQ(store->prefs(), Prefs());
    EXPECT_FALSE(store->prefs().language.has_value());
    EXPECT_EQ(defaults.storedPrefs(), Prefs());
    // One signal for each of the three resets; the setPrefs calls in between add none.
    EXPECT_EQ(reset.count(), 3);
}

// The first-launch question comes before the update, while the folder has no record. After it, a
// separate UserDefaults reads the record back, so the check does not lean on the shared store's
// own copy in memory.
TEST(PrefsStore, SharedStoreUsesTheConfigFolder)
{
    // Each test process has its own XDG_CONFIG_HOME.
    EXPECT_TRUE(PrefsStore::firstLaunch());
    PrefsStore::shared().update([](Prefs& p) { p.concurrency = 3; });
    const QString path = UserDefaults::standard().filePath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    UserDefaults reread(QStringLiteral("velmora"));
    EXPECT_EQ(Prefs::decode(*reread.data(PrefsStore::key))->concurrency, 3);
    EXPECT_EQ(PrefsStore::defaultWindowSize, QSize(1120, 700));
}
