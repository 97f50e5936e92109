#include "ui/settings/UpdateSectionView.h"

#include "system/Scheduler.h"
#include "services/UpdateChecker.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/StoreTestSupport.h"
#include "store/ThemeStore.h"
#include "support/QtPrinters.h"
#include "ui/controls/ToggleRow.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A section over private preferences and a checker whose one address
// answers with the text the test sets (a failure) or with a manifest.
struct SectionRig {
    SectionRig()
    {
        UpdateChecker::Setup setup;
        setup.prefs = prefs.get();
        setup.scheduler = &scheduler;
        setup.environment = QProcessEnvironment();
        setup.runningVersion = QStringLiteral("1.0");
        setup.builtInAddresses = QList<QUrl>{QUrl(QStringLiteral("https://example.com/update/latest.json"))};
        setup.source = [this](const QUrl&, UpdateChecker::Reply reply) { reply(answer); };
        checker = std::make_unique<UpdateChecker>(setup);
        section = std::make_unique<UpdateSectionView>(*prefs, *checker);
        section->resize(460, section->sizeHint().height());
    }

    // Lets the section read what was announced.
    void settle() { QCoreApplication::processEvents(); }

    DefaultsFolder defaults;
    std::unique_ptr<PrefsStore> prefs = defaults.makeStore();
    ManualScheduler scheduler{1000.0};
    ManifestAnswer answer;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<UpdateSectionView> section;
};

TEST(UpdateSectionView, ShowsTheLastCheckInLocalTimeOrThatThereWasNone)
{
    Prefs prefs;
    EXPECT_EQ(UpdateSectionView::lastCheckText(prefs), QStringLiteral("尚未检查"));
    const QDateTime local(QDate(2026, 3, 3), QTime(9, 5, 42), Qt::LocalTime);
    prefs.lastUpdateCheck = static_cast<double>(local.toMSecsSinceEpoch()) / 1000.0;
    EXPECT_EQ(UpdateSectionView::lastCheckText(prefs), QStringLiteral("上次检查 03-03 09:05"));
    const QDateTime evening(QDate(2026, 12, 31), QTime(23, 59), Qt::LocalTime);
    prefs.lastUpdateCheck = static_cast<double>(evening.toSecsSinceEpoch());
    EXPECT_EQ(UpdateSectionView::lastCheckText(prefs), QStringLiteral("上次检查 12-31 23:59")) << "24-hour, no year";
}

TEST(UpdateSectionView, AFreshInstallationShowsNoOutcomeRows)
{
    SectionRig rig;
    EXPECT_EQ(rig.section->lastCheckLabel()->text(), QStringLiteral("尚未检查"));
    EXPECT_TRUE(rig.section->checkSwitch()->isOn());
    EXPECT_TRUE(rig.section->resultLabel()->isHidden());
    EXPECT_TRUE(rig.section->failureLabel()->isHidden());
    QStringList texts;
    for (QLabel* label : rig.section->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("只读取一个公开的版本清单，不上传任何使用信息。")));
    EXPECT_TRUE(texts.contains(QStringLiteral("自动下载安装更新：即将支持")));
}

TEST(UpdateSectionView, FollowsTheChecksOutcome)
{
    SectionRig rig;
    // An automatic check fails: the failure row tells why, with its time.
    rig.answer = ManifestAnswer{std::nullopt, QStringLiteral("服务器返回异常")};
    rig.checker->check(false);
    rig.settle();
    EXPECT_TRUE(rig.section->resultLabel()->isHidden());
    EXPECT_FALSE(rig.section->failureLabel()->isHidden());
    EXPECT_EQ(rig.section->failureLabel()->text(), QStringLiteral("上次失败：服务器返回异常"));
    EXPECT_EQ(rig.section->lastCheckLabel()->text(), UpdateSectionView::lastCheckText(rig.prefs->prefs()));
    EXPECT_NE(rig.section->lastCheckLabel()->text(), QStringLiteral("尚未检查"));

    // A manual check that fails too: its result shows, the failure row goes,
    // though the failure is still stored.
    rig.checker->check(true);
    rig.settle();
    ASSERT_TRUE(rig.checker->lastError());
    EXPECT_EQ(rig.section->resultLabel()->text(), QStringLiteral("检查失败：服务器返回异常"));
    EXPECT_FALSE(rig.section->resultLabel()->isHidden());
    EXPECT_TRUE(rig.section->failureLabel()->isHidden());

    rig.answer = ManifestAnswer{UpdateManifest(QStringLiteral("1.2"), QStringLiteral("n"), QStringLiteral("https://x/")),
                                QString()};
    rig.checker->check(true);
    rig.settle();
    EXPECT_EQ(rig.section->resultLabel()->text(), QStringLiteral("发现新版本 1.2"));
}

// A build without update addresses: the check fails before it tries one,
// so no time is stamped. The section says that one thing, not also
// "尚未检查".
TEST(UpdateSectionView, WithoutAddressesOnlyTheOutcomeShows)
{
    SectionRig rig;
    rig.checker->setBuiltInAddresses(QList<QUrl>{});
    rig.section->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.section.get()));
    const auto shownTexts = [&rig] {
        QStringList texts;
        for (QLabel* label : {rig.section->lastCheckLabel(), rig.section->resultLabel(), rig.section->failureLabel()})
            if (label->isVisible())
                texts.append(label->text());
        return texts;
    };
    EXPECT_EQ(shownTexts(), QStringList{"尚未检查"});

    rig.checker->check(false);
    rig.scheduler.advance(0);
    rig.settle();
    ASSERT_FALSE(rig.prefs->prefs().lastUpdateCheck);
    EXPECT_EQ(shownTexts(), QStringList{"上次失败：未配置更新地址"});

    rig.checker->check(true);
    rig.scheduler.advance(0);
    rig.settle();
    EXPECT_EQ(shownTexts(), QStringList{"检查失败：未配置更新地址"});

    // Once a check has run, its time shows beside whatever it said.
    rig.checker->setBuiltInAddresses(QList<QUrl>{QUrl(QStringLiteral("https://example.com/update/latest.json"))});
    rig.answer = ManifestAnswer{std::nullopt, QStringLiteral("服务器返回异常")};
    rig.checker->check(true);
    rig.scheduler.advance(0);
    rig.settle();
    ASSERT_TRUE(rig.prefs->prefs().lastUpdateCheck);
    EXPECT_EQ(shownTexts(),
              (QStringList{UpdateSectionView::lastCheckText(rig.prefs->prefs()), "检查失败：服务器返回异常"}));
}

TEST(UpdateSectionView, TheSwitchWritesThePreferenceAndTheButtonForwards)
{
    SectionRig rig;
    int checks = 0;
    rig.section->onCheck = [&checks] { ++checks; };
    rig.section->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.section.get()));

    ToggleSwitch* knob = rig.section->checkSwitch()->toggleSwitch();
    QTest::mouseClick(knob, Qt::LeftButton, {}, knob->rect().center());
    EXPECT_FALSE(rig.prefs->prefs().checkUpdates);
    EXPECT_FALSE(rig.defaults.storedPrefs()->checkUpdates) << "saved at once";
    rig.settle();
    EXPECT_FALSE(rig.section->checkSwitch()->isOn());

    // Another writer of the preference is followed too.
    rig.prefs->update([](Prefs& prefs) { prefs.checkUpdates = true; });
    rig.settle();
    EXPECT_TRUE(rig.section->checkSwitch()->isOn());

    // The button stays usable while a check runs.
    rig.checker->setManifestSource([](const QUrl&, UpdateChecker::Reply) {}); // never answers
    rig.checker->check(false);
    ASSERT_TRUE(rig.checker->checking());
    rig.settle();
    EXPECT_TRUE(rig.section->checkButton()->isEnabled());
    QTest::mouseClick(rig.section->checkButton(), Qt::LeftButton);
    EXPECT_EQ(checks, 1);
}

// Pictures of the section on a settings panel, one per theme, for a person to
// look at: written only when VELMORA_SHOT_DIR names a folder.
TEST(UpdateSectionView, Screenshots)
{
    const QString folder = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VELMORA_SHOT_DIR not set";
    Loc& loc = Loc::shared();
    loc.suppressSideEffects = true;
    const AppLang languageBefore = loc.lang();
    for (const AppLang language : {AppLang::zh, AppLang::en}) {
        loc.setLang(language);
        for (ThemeID::Case theme : ThemeID::allCases) {
            ThemeStore::shared().setId(theme);
            // A failed check at a known time, and a build without addresses.
            for (const bool addresses : {true, false}) {
                SectionRig rig;
                const QDateTime local(QDate(2026, 3, 3), QTime(9, 5), Qt::LocalTime);
                rig.answer = ManifestAnswer{std::nullopt, QStringLiteral("服务器返回异常")};
                if (!addresses)
                    rig.checker->setBuiltInAddresses(QList<QUrl>{});
                // The manual clock's wall time starts at 1,700,000,000 s.
                rig.scheduler.manualClock().set(1000.0 + static_cast<double>(local.toSecsSinceEpoch() - 1'700'000'000));
                rig.checker->check(false);
                rig.scheduler.advance(0);
                rig.settle();
                QWidget page;
                page.setAutoFillBackground(true);
                QPalette palette = page.palette();
                palette.setColor(QPalette::Window, T::panel());
                page.setPalette(palette);
                auto* layout = new QVBoxLayout(&page);
                layout->setContentsMargins(24, 20, 24, 20);
                rig.section->setParent(&page);
                layout->addWidget(rig.section.get());
                page.resize(520, page.sizeHint().height());
                page.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
                const QString name = QStringLiteral("update-section-%1-%2%3.png")
                                         .arg(ThemeID(theme).rawValue(), language == AppLang::en ? "en" : "zh",
                                              addresses ? "" : "-no-address");
                EXPECT_TRUE(page.grab().save(QDir(folder).filePath(name)));
                rig.section->setParent(nullptr);
            }
        }
    }
    ThemeStore::shared().setId(ThemeID::warm);
    loc.setLang(languageBefore);
    loc.suppressSideEffects = false;
}

} // namespace
