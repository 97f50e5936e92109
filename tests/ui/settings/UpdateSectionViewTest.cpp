/*
 * Checks the update section of the settings against a real checker whose source answers with what
 * the test puts in rig.answer. A check changes the checker and the preferences first, and the
 * section follows once settle() has run the queued events, so each test reads the labels after
 * that call. check(false) stands for an automatic check and check(true) for a manual one, and the
 * two report a failure in different rows.
 */
#include "UpdateSectionRig.h"

#include "support/QtPrinters.h"
#include "ui/controls/ToggleRow.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(UpdateSectionView, ShowsTheLastCheckInLocalTimeOrThatThereWasNone)
{
    Prefs prefs;
    EXPECT_EQ(UpdateSectionView::lastCheckText(prefs), QStringLiteral("尚未检查"));
    const QDateTime local(QDate(2026, 3, 3), QTime(9, 5, 42), Qt::LocalTime);
    // The preference holds seconds since 1970 as a double, hence the division; the 42 seconds do
    // not appear in the text.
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
    // isHidden() is used because the section is never shown here: isVisible() would be false for
    // every label, whatever its state.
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
    // The source replies within the call, so the answer has to be set before the check.
    rig.checker->check(false);
    rig.settle();
    EXPECT_TRUE(rig.section->resultLabel()->isHidden());
    EXPECT_FALSE(rig.section->failureLabel()->isHidden());
    EXPECT_EQ(rig.section->failureLabel()->text(), QStringLiteral("上次失败：服务器返回异常"));
    // The check stamps the time it ran, so the expected text is computed from the stored
    // preference instead of written out.
    EXPECT_EQ(rig.section->lastCheckLabel()->text(), UpdateSectionView::lastCheckText(rig.prefs->prefs()));
    EXPECT_NE(rig.section->lastCheckLabel()->text(), QStringLiteral("尚未检查"));

    // A manual check that fails too: its result shows, the failure row goes,
    // though the failure is still stored.
    rig.checker->check(true);
    rig.settle();
    // Shows that the failure row below is hidden because the result row already tells the error,
    // not because the error was cleared.
    ASSERT_TRUE(rig.checker->lastError());
    EXPECT_EQ(rig.section->resultLabel()->text(), QStringLiteral("检查失败：服务器返回异常"));
    EXPECT_FALSE(rig.section->resultLabel()->isHidden());
    EXPECT_TRUE(rig.section->failureLabel()->isHidden());

    // 1.2 is above the rig's running version, 1.0, so this manifest counts as an update.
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
    // The helper below asks isVisible(), which is true only when the section itself is on screen.
    rig.section->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.section.get()));
    // Collects the texts in the order last check, result, failure, so one comparison covers both
    // which rows show and what they say.
    const auto shownTexts = [&rig] {
        QStringList texts;
        for (QLabel* label : {rig.section->lastCheckLabel(), rig.section->resultLabel(), rig.section->failureLabel()})
            if (label->isVisible())
                texts.append(label->text());
        return texts;
    };
    // Having no addresses is not reported until a check is made.
    EXPECT_EQ(shownTexts(), QStringList{"尚未检查"});

    rig.checker->check(false);
    rig.scheduler.advance(0);
    rig.settle();
    // The missing stamp is what leaves the last-check row with nothing to say beside the failure.
    ASSERT_FALSE(rig.prefs->prefs().lastUpdateCheck);
    EXPECT_EQ(shownTexts(), QStringList{"上次失败：未配置更新地址"});

    rig.checker->check(true);
    rig.scheduler.advance(0);
    rig.settle();
    // The manual result takes the place of the failure row, so the same error is not shown twice.
    EXPECT_EQ(shownTexts(), QStringList{"检查失败：未配置更新地址"});

    // Once a check has run, its time shows beside whatever it said.
    rig.checker->setBuiltInAddresses(QList<QUrl>{QUrl(QStringLiteral("https://example.com/update/latest.json"))});
    rig.answer = ManifestAnswer{std::nullopt, QStringLiteral("服务器返回异常")};
    rig.checker->check(true);
    rig.scheduler.advance(0);
    rig.settle();
    // Guards the comparison below, which expects two rows: the time now stored and the result.
    ASSERT_TRUE(rig.prefs->prefs().lastUpdateCheck);
    EXPECT_EQ(shownTexts(),
              (QStringList{UpdateSectionView::lastCheckText(rig.prefs->prefs()), "检查失败：服务器返回异常"}));
}

TEST(UpdateSectionView, TheSwitchWritesThePreferenceAndTheButtonForwards)
{
    SectionRig rig;
    int checks = 0;
    // The button calls this hook, so clicks can be counted apart from the checks the checker runs.
    rig.section->onCheck = [&checks] { ++checks; };
    rig.section->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.section.get()));

    ToggleSwitch* knob = rig.section->checkSwitch()->toggleSwitch();
    QTest::mouseClick(knob, Qt::LeftButton, {}, knob->rect().center());
    EXPECT_FALSE(rig.prefs->prefs().checkUpdates);
    // Read back from storage before any events are processed, so the write has to happen within
    // the click.
    EXPECT_FALSE(rig.defaults.storedPrefs()->checkUpdates) << "saved at once";
    rig.settle();
    // The switch must still be off once the section has read the changed preference back.
    EXPECT_FALSE(rig.section->checkSwitch()->isOn());

    // Another writer of the preference is followed too.
    rig.prefs->update([](Prefs& prefs) { prefs.checkUpdates = true; });
    // The switch is refreshed from the event queue, not within update().
    rig.settle();
    EXPECT_TRUE(rig.section->checkSwitch()->isOn());

    // The button stays usable while a check runs.
    rig.checker->setManifestSource([](const QUrl&, UpdateChecker::Reply) {}); // never answers
    // With a source that never replies, the checker stays busy for the rest of the test.
    rig.checker->check(false);
    ASSERT_TRUE(rig.checker->checking());
    rig.settle();
    EXPECT_TRUE(rig.section->checkButton()->isEnabled());
    QTest::mouseClick(rig.section->checkButton(), Qt::LeftButton);
    // The click reaches the hook although a check is still running.
    EXPECT_EQ(checks, 1);
}

} // namespace
