#include "StoreTestSupport.h"
#include "store/Loc.h"
#include "store/LocStrings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocale>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A language service over private defaults, a hand-driven clock and a
// launcher that starts nothing.
struct LocRig {
    DefaultsFolder defaults;
    std::unique_ptr<PrefsStore> prefs = defaults.makeStore();
    ManualClock clock{100.0};
    ManualTasks tasks{clock};
    QStringList systemLanguages{"en-US"};
    bool launchSucceeds = true;
    int launches = 0;
    int quits = 0;
    std::unique_ptr<Loc> loc;

    LocRig()
    {
        Loc::Platform platform;
        platform.clock = &clock;
        platform.runLater = [this](double delay, std::function<void()> task) { tasks.runLater(delay, std::move(task)); };
        platform.startNewInstance = [this] {
            ++launches;
            return launchSucceeds;
        };
        platform.quit = [this] { ++quits; };
        platform.systemLanguages = [this] { return systemLanguages; };
        loc = std::make_unique<Loc>(*prefs, *defaults.standard, platform);
    }

    QJsonValue override() const { return defaults.standard->value(Loc::languagesKey); }
};

} // namespace

TEST(Loc, TableHoldsEveryRowOnceInThisPlatformsSpelling)
{
    const auto rows = LocStrings::rows();
    // The interface's 260 texts, the relaunch-failure status, the player's two
    // failure statuses, seven menu and file-dialog texts that the desktop
    // supplies on other systems, the status of a project file moved aside,
    // the three notes of a project read only in part or of a newer version
    // and where it went, the note of a last project that did not open at
    // launch, the chip's help text for variable-rate clips, the two reasons a
    // project backup failed, the preview's word for a frame that cannot be
    // decoded, the status after a pause, the statuses of a settings file that
    // cannot be read and of one copied aside, of a preferences record copied
    // aside and of a settings folder nothing can be saved into (read-only,
    // no permission, another cause), the three messages of a launch
    // that cannot have the data folder, the notes of segments fitted to their
    // clips, of a project file left because it is read-only or changed
    // elsewhere and of one a failed save left unchanged, five short reasons a
    // file did not open, the status and two reasons of a record of the
    // last project that names none, the two export failures of a target
    // disk that refuses a file's name or its size, the notes of a
    // settings folder or value that cannot be used, the two notes of what an
    // export left out of its source (tracks, damaged packets), the four of a
    // project file gone with its folder or drive (with and without the
    // autosave file taking the changes), and the frame save's missing desktop
    // folder.
    EXPECT_EQ(rows.size(), 310u);
    EXPECT_EQ(LocStrings::table().size(), static_cast<qsizetype>(rows.size())); // keys are unique
    for (const LocStrings::Row& row : rows) {
        const QString key = QString::fromUtf16(row.chinese);
        SCOPED_TRACE(key.toStdString());
        for (const char16_t* foreign : {u"⌘", u"⌥", u"⇧", u"⌫", u"访达", u"Finder"}) {
            EXPECT_FALSE(key.contains(QString::fromUtf16(foreign)));
            EXPECT_FALSE(QString::fromUtf16(row.english).contains(QString::fromUtf16(foreign)));
        }
        EXPECT_FALSE(QString::fromUtf16(row.english).isEmpty());
    }
}

TEST(Loc, LookupIsExact)
{
    LocRig rig;
    rig.loc->suppressSideEffects = true;
    struct Case {
        const char16_t* key;
        const char16_t* english; // nullptr: stays as written
    };
    const Case cases[] = {
        {u"上一帧 (←)", u"Previous Frame (←)"},
        {u"上一帧（←）", u"Previous Frame (←)"},
        {u"上一帧(←)", nullptr},
        {u"下一帧 (→)", u"Next Frame (→)"},
        {u"下一帧（→）", u"Next Frame (→)"},
        {u"在播放头处剪切 (Ctrl+K)", u"Split at Playhead (Ctrl+K)"},
        {u"在播放头处剪切（Ctrl+K）", u"Split at Playhead (Ctrl+K)"},
        {u"在播放头处剪切(Ctrl+K)", nullptr},
        {u"偏好设置", u"Preferences"},
        {u"首选项", u"Preferences"},
        {u"（已吸附关键帧）", u" (snapped to keyframe)"},
        {u"段", u"seg"},
        {u"已选 %d 条 · 合计 %@", u"%d selected · %@ total"},
        {u"在文件管理器中显示", u"Show in File Manager"},
        {u"Ctrl+K 切成多段，选中要的段，点「导出当前片段」",
         u"Press Ctrl+K to split into segments, select the ones you want, then click “Export Current Segment”"},
        {u"重做（Ctrl+Shift+Z）", u"Redo (Ctrl+Shift+Z)"},
        {u"仅恢复功能参数（保留主题与语言）", u"Reset feature settings only (keep theme & language)"},
        {u"右栏", u"Right pane"},
        {u"左栏", u"Left pane"},
        {u"暖黑", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf16(c.key);
        SCOPED_TRACE(key.toStdString());
        rig.loc->setLang(AppLang::zh);
        EXPECT_EQ(rig.loc->t(key), key);
        rig.loc->setLang(AppLang::en);
        EXPECT_EQ(rig.loc->t(key), c.english ? QString::fromUtf16(c.english) : key);
    }
    EXPECT_EQ(rig.tasks.pending(), 0u);
}

TEST(Loc, SystemLanguageResolution)
{
    struct Case {
        AppLang lang;
        QStringList system;
        std::optional<QJsonArray> override;
        const char* expected;
    };
    const Case cases[] = {
        {AppLang::system, {"zh-Hant-TW", "en"}, std::nullopt, "zh"},
        {AppLang::system, {"zh-Hans-CN"}, std::nullopt, "zh"},
        {AppLang::system, {"ja-JP", "zh-Hans"}, std::nullopt, "en"},
        {AppLang::system, {}, std::nullopt, "en"},
        {AppLang::system, {"en-GB"}, QJsonArray{"zh-Hans"}, "zh"}, // the application's own override wins
        {AppLang::system, {"zh-CN"}, QJsonArray{"en"}, "en"},
        {AppLang::zh, {"en-US"}, std::nullopt, "zh"},
        {AppLang::en, {"zh-CN"}, QJsonArray{"zh-Hans"}, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.join(',').toStdString());
        LocRig rig;
        rig.systemLanguages = c.system;
        if (c.override)
            rig.defaults.standard->setValue(Loc::languagesKey, *c.override);
        rig.loc->suppressSideEffects = true;
        rig.loc->setLang(c.lang);
        EXPECT_EQ(rig.loc->resolvedCode(), QString::fromLatin1(c.expected));
        EXPECT_EQ(rig.loc->isEnglish(), QString::fromLatin1(c.expected) == "en");
    }
}

TEST(Loc, FormatsInBothLanguages)
{
    Loc& loc = Loc::shared();
    loc.suppressSideEffects = true;
    loc.setLang(AppLang::en);
    EXPECT_EQ(Lf("%d 条", 3), QStringLiteral("3 clips"));
    EXPECT_EQ(Lf("已选 %d 条 · 合计 %@", 2, QStringLiteral("1.2 GB")), QStringLiteral("2 selected · 1.2 GB total"));
    EXPECT_EQ(Lf("版本 %@（%@）", "1.0", "42"), QStringLiteral("Version 1.0 (42)"));
    EXPECT_EQ(L("导出当前片段"), QStringLiteral("Export Current Segment"));
    loc.setLang(AppLang::zh);
    EXPECT_EQ(Lf("%d 条", 3), QStringLiteral("3 条"));
    EXPECT_EQ(L("导出当前片段"), QStringLiteral("导出当前片段"));
    loc.suppressSideEffects = false;
}

TEST(Loc, LanguageNamesAndRawValues)
{
    EXPECT_EQ(AppLang::fromRawValue("en"), AppLang(AppLang::en));
    EXPECT_FALSE(AppLang::fromRawValue("EN").has_value());
    EXPECT_FALSE(AppLang::fromRawValue("zh-Hans").has_value());
    QStringList labels;
    for (AppLang lang : AppLang::allCases)
        labels << lang.displayName();
    EXPECT_EQ(labels, (QStringList{"跟随系统", "简体中文", "English"}));
}

TEST(Loc, SwitchingSavesEachChoiceAndRelaunchesOnce)
{
    LocRig rig;
    QSignalSpy changed(rig.loc.get(), &Loc::langChanged);
    rig.loc->setLang(AppLang::zh);
    rig.tasks.advance(0.1);
    EXPECT_EQ(rig.prefs->prefs().language, QStringLiteral("zh"));
    EXPECT_EQ(rig.override(), QJsonValue(QJsonArray{"zh-Hans"}));

    rig.loc->setLang(AppLang::en);
    rig.tasks.advance(0.1);
    EXPECT_EQ(rig.prefs->prefs().language, QStringLiteral("en"));
    EXPECT_EQ(rig.override(), QJsonValue(QJsonArray{"en"}));
    EXPECT_EQ(rig.loc->t("播放"), QStringLiteral("Play")); // texts change at once

    rig.loc->setLang(AppLang::zh);
    rig.tasks.advance(0.05);
    EXPECT_EQ(rig.launches, 0);
    EXPECT_EQ(rig.defaults.storedPrefs()->language, QStringLiteral("zh"));
    EXPECT_EQ(rig.override(), QJsonValue(QJsonArray{"zh-Hans"}));

    rig.tasks.advance(1.0);
    EXPECT_EQ(rig.launches, 1);
    EXPECT_EQ(rig.quits, 1);
    EXPECT_TRUE(rig.loc->relaunchScheduled());
    EXPECT_EQ(changed.count(), 3);

    // Later switches in the same process save but never relaunch again.
    rig.loc->setLang(AppLang::system);
    rig.tasks.advance(1.0);
    EXPECT_EQ(rig.prefs->prefs().language, QStringLiteral("system"));
    EXPECT_TRUE(rig.override().isUndefined());
    EXPECT_EQ(rig.launches, 1);
}

TEST(Loc, AssigningTheCurrentLanguageDoesNothing)
{
    LocRig rig;
    QSignalSpy changed(rig.loc.get(), &Loc::langChanged);
    rig.loc->setLang(AppLang::system);
    rig.tasks.advance(1.0);
    EXPECT_EQ(changed.count(), 1); // observers still hear of the assignment
    EXPECT_FALSE(rig.prefs->prefs().language.has_value());
    EXPECT_EQ(rig.defaults.standard->writeCount(), 0);
    EXPECT_EQ(rig.launches, 0);
}

// While something refuses (an export batch runs), a switch changes nothing:
// no new texts, no saved choice, no relaunch; the refusal is said.
TEST(Loc, ARefusedSwitchLeavesTheChoiceAsItWasAndSaysWhy)
{
    LocRig rig;
    std::optional<QString> refusal = QStringLiteral("busy");
    rig.loc->switchRefusal = [&refusal] { return refusal; };
    QSignalSpy changed(rig.loc.get(), &Loc::langChanged);
    QSignalSpy told(rig.loc.get(), &Loc::relaunchFailed);
    rig.loc->setLang(AppLang::en);
    rig.tasks.advance(5.0);
    EXPECT_EQ(rig.loc->lang(), AppLang::system);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), QStringLiteral("busy"));
    EXPECT_FALSE(rig.prefs->prefs().language.has_value());
    EXPECT_TRUE(rig.override().isUndefined());
    EXPECT_EQ(rig.launches, 0);

    // Applying the stored choice at start-up has no side effects to refuse.
    rig.loc->suppressSideEffects = true;
    rig.loc->setLang(AppLang::zh);
    rig.loc->suppressSideEffects = false;
    EXPECT_EQ(rig.loc->lang(), AppLang::zh);
    EXPECT_EQ(told.count(), 1);

    // Once nothing refuses, the same switch goes through.
    refusal.reset();
    rig.loc->setLang(AppLang::en);
    rig.tasks.advance(1.0);
    EXPECT_EQ(rig.loc->lang(), AppLang::en);
    EXPECT_EQ(rig.prefs->prefs().language, QStringLiteral("en"));
    EXPECT_EQ(rig.launches, 1);
}

// A batch that starts between the switch and its relaunch holds the
// relaunch back until it ends.
TEST(Loc, AScheduledRelaunchWaitsWhileSomethingRefuses)
{
    LocRig rig;
    std::optional<QString> refusal;
    rig.loc->switchRefusal = [&refusal] { return refusal; };
    rig.loc->setLang(AppLang::en);
    rig.tasks.advance(0.1);
    refusal = QStringLiteral("busy");
    rig.tasks.advance(60.0);
    EXPECT_EQ(rig.launches, 0);
    EXPECT_EQ(rig.prefs->prefs().language, QStringLiteral("en"));
    refusal.reset();
    rig.tasks.advance(1.0);
    EXPECT_EQ(rig.launches, 1);
    EXPECT_EQ(rig.quits, 1);
}

TEST(Loc, QuitsOnlyOnceTheNewInstanceStarted)
{
    LocRig rig;
    rig.launchSucceeds = false;
    QSignalSpy failed(rig.loc.get(), &Loc::relaunchFailed);
    rig.loc->setLang(AppLang::en);
    rig.tasks.advance(5.0);
    EXPECT_EQ(rig.launches, 1);
    EXPECT_EQ(rig.quits, 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Could not relaunch automatically. Please reopen Velmora to finish switching the language."));
    EXPECT_EQ(rig.prefs->prefs().language, QStringLiteral("en"));
}

TEST(Loc, RelaunchGuardAllowsThreeIn30Seconds)
{
    LocRig rig;
    auto attempt = [&] {
        testing::internal::CaptureStderr();
        rig.loc->relaunch();
        return testing::internal::GetCapturedStderr();
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attempt(), "");
        rig.tasks.advance(5.0);
    }
    EXPECT_EQ(rig.launches, 3);
    EXPECT_EQ(rig.quits, 3);

    // A refused relaunch says so, as a failed one does.
    QSignalSpy failed(rig.loc.get(), &Loc::relaunchFailed);
    EXPECT_EQ(attempt(), "LOC 重启过于频繁，已阻止\n");
    rig.tasks.advance(5.0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), rig.loc->t(QString::fromUtf16(LocStrings::relaunchFailed)));
    EXPECT_EQ(rig.launches, 3);
    EXPECT_EQ(rig.quits, 3);
    // The refused attempt was recorded too.
    EXPECT_EQ(rig.defaults.standard->value(Loc::relaunchStampsKey).toArray().size(), 4);

    rig.tasks.advance(30.0);
    EXPECT_EQ(attempt(), "");
    EXPECT_EQ(rig.launches, 4);
}

TEST(Loc, RelaunchStampsThatAreNotNumbersOrLaterThanNowCountAsNone)
{
    LocRig rig;
    const double now = static_cast<double>(rig.clock.wallNow().toMSecsSinceEpoch()) / 1000.0;
    rig.defaults.standard->setValue(Loc::relaunchStampsKey, QJsonArray{now, now, now, "x"});
    EXPECT_FALSE(rig.loc->relaunchBlocked());
    // Stamps later than now (the clock was set back) would refuse every
    // relaunch until that time: they are dropped.
    rig.defaults.standard->setValue(Loc::relaunchStampsKey, QJsonArray{now + 500, now + 500, now + 0.5, now - 1});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rig.loc->relaunchBlocked());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rig.defaults.standard->value(Loc::relaunchStampsKey).toArray(), (QJsonArray{now - 1, now}));
}

TEST(Loc, StartUpAppliesTheStoredChoiceQuietly)
{
    struct Case {
        std::optional<QString> stored;
        AppLang expected;
        bool overrideKept;
    };
    const Case cases[] = {
        {QStringLiteral("en"), AppLang::en, true},
        {QStringLiteral("zh"), AppLang::zh, true},
        {QStringLiteral("system"), AppLang::system, false},
        {std::nullopt, AppLang::system, false},
        {QStringLiteral("fr"), AppLang::system, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)").toStdString());
        LocRig rig;
        rig.prefs->update([&](Prefs& p) { p.language = c.stored; });
        rig.defaults.standard->setValue(Loc::languagesKey, QJsonArray{"zh-Hans"});
        const int writes = rig.defaults.standard->writeCount();
        rig.loc->loadFromPrefs();
        rig.tasks.advance(5.0);
        EXPECT_EQ(rig.loc->lang(), c.expected);
        EXPECT_EQ(!rig.override().isUndefined(), c.overrideKept);
        EXPECT_FALSE(rig.loc->suppressSideEffects);
        EXPECT_EQ(rig.launches, 0);
        EXPECT_EQ(rig.defaults.standard->writeCount(), writes + (c.overrideKept ? 0 : 1));
    }
}

TEST(Loc, ToolkitFollowsTheLanguageInForce)
{
    LocRig rig;
    rig.loc->suppressSideEffects = true;
    const QLocale before;

    rig.loc->setLang(AppLang::zh);
    rig.loc->applyToolkitLanguage();
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // The stock translation of the standard dialog buttons is installed.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));

    rig.loc->setLang(AppLang::en);
    rig.loc->applyToolkitLanguage();
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QLocale::setDefault(before);
}
