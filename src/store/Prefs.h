#pragma once

#include "system/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

// The ranges stored sizes and numbers are held to when read: the panel widths
// are those their drags obey, the pane and track heights leave every region of
// the smallest window in view. A file edited by hand or damaged can then never
// push a panel out of the window or stall the exports.
struct PrefsLimits {
    static constexpr double sidebarMinWidth = 196;
    static constexpr double sidebarMaxWidth = 520;
    static constexpr double inspectorMinWidth = 196;
    static constexpr double inspectorMaxWidth = 460;
    static constexpr double timelinePaneMinHeight = 150;
    static constexpr double timelinePaneMaxHeight = 400;
    static constexpr double filmTrackMinHeight = 52;
    static constexpr double filmTrackMaxHeight = 400;
    static constexpr double waveTrackMinHeight = 24;
    static constexpr double waveTrackMaxHeight = 200;
    static constexpr int64_t concurrencyMin = 1;
    static constexpr int64_t concurrencyMax = 4;
    static constexpr int64_t updateFailCountMax = 64;
    static constexpr int64_t proxyMaxDaysMax = 3650;
    static constexpr int64_t proxyMaxGBMax = 1024;
    static constexpr double lastUpdateCheckMax = 4102444800; // 2100-01-01, seconds since 1970
};

struct PrefsRecord;

// Every user setting, as one value record. Its JSON form (keys equal to the
// field names) is a stored format: what one version wrote, the next reads.
struct Prefs {
    std::optional<QString> language;                 // "system", "zh", "en"; absent until first chosen
    QString theme = QStringLiteral("warm");
    QString playMode = QStringLiteral("segment");    // "whole" or "segment"
    QString serviceBaseURL;
    bool serviceNetworkEnabled = false;
    bool showServiceDebug = false;
    bool checkUpdates = true;
    std::optional<double> lastUpdateCheck;           // seconds since 1970-01-01 UTC
    std::optional<QString> skippedUpdateVersion;
    std::optional<QString> highestSeenVersion;
    int64_t updateFailCount = 0;
    bool playheadFollowsHandle = true;
    QString nameTemplate = QStringLiteral("{原名}");
    QString outputMode = QStringLiteral("source");   // "source" or "folder"
    QString outputFolder;
    QStringList recentFolders;                       // newest first
    int64_t concurrency = 2;                         // clamped to 1...4 by the export start
    bool verifyAfterExport = true;
    QString outputContainer = QStringLiteral("auto"); // "auto", "mp4", "mov"
    bool preserveCreationDate = true;
    QString nameConflict = QStringLiteral("rename"); // "rename" or "overwrite"
    bool restoreLastProject = true;
    double sidebarWidth = 240.0;                     // points
    double inspectorWidth = 256.0;
    double filmTrackH = 108.0;
    double waveTrackH = 34.0;
    int64_t tracksVersion = 2;
    bool proxyEnabled = false;
    int64_t proxyMaxDays = 30;
    bool proxyFollowProject = true;
    int64_t proxyMaxGB = 4;
    double timelinePaneH = 231.0;
    int64_t layoutVersion = 4;

    bool operator==(const Prefs&) const = default;

    // --- JSON ---------------------------------------------------------------
    // Compact JSON with every key, the optional ones only when present, and
    // `otherKeys` beside them (a key of this record is never taken from it).
    // Absent when a number cannot be written (infinite or not a number).
    std::optional<QByteArray> encode(const QJsonObject& otherKeys = {}) const;
    // Fails only when the text is not JSON or its top level is not an object;
    // each key on its own falls back to its default when it is missing, null
    // or of the wrong type. A number that no double holds (1e400), or a NaN
    // or an infinity written into the text, reads as null: it costs its own
    // field, not the record.
    static std::optional<Prefs> decode(const QByteArray& json);
    // decode() with what the reading leaves out (see PrefsRecord).
    static std::optional<PrefsRecord> decodeRecord(const QByteArray& json);
    // Each key on its own; sizes and numbers are then held to PrefsLimits.
    static Prefs fromJson(const QJsonObject& object);
    // The copy with every size and number within PrefsLimits (a time stamp
    // that cannot be right is dropped).
    Prefs withinLimits() const;

    // The migrated copy applied on load: old panel and track sizes, old
    // template tokens.
    Prefs normalized() const;

    // --- Naming template ----------------------------------------------------
    static const std::array<QString, 4>& templateTokens();
    QString expandNameTemplate(const QString& base, int64_t index, const QDateTime& date, double durationSeconds) const;
    // The output base name, without extension, dated now by the clock.
    QString outputName(const QString& base, int64_t index, bool severalOutputs, double durationSeconds,
                       const Clock& clock = Clock::system()) const;
};

// A stored record as Prefs::decodeRecord reads it: the preferences, the keys
// this version does not know (a later version's, kept for it), and whether a
// value gave way: a key it knows held a value of another type (a text where
// a number belongs), or a number in the record could not be read at all.
// Missing and null values lose nothing.
struct PrefsRecord {
    Prefs prefs;
    QJsonObject otherKeys;
    bool valuesReplaced = false;
};

// The record's fields as data: JSON key and member, in declaration order.
struct PrefsField {
    using Member = std::variant<QString Prefs::*, std::optional<QString> Prefs::*, bool Prefs::*, int64_t Prefs::*,
                                double Prefs::*, std::optional<double> Prefs::*, QStringList Prefs::*>;
    const char* key;
    Member member;
};
const std::array<PrefsField, 33>& prefsFields();
