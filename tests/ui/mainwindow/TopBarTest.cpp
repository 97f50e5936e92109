/*
 * Drives a TopBar from an UpdateChecker whose source is a lambda that replies on the spot with a
 * manifest for the offered version. After check() the tests read the bar's badge, while clicks
 * travel the other way, through the rig's callbacks into a counter and a list of versions. The bar
 * is built on the checker, so the checker must exist first and outlive the bar.
 */
#include "ui/mainwindow/TopBar.h"

#include "system/Scheduler.h"
#include "services/UpdateChecker.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/GhostButton.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A checker running version 1.0 whose every check finds `offered`.
struct OfferingChecker {
    OfferingChecker()
    {
        UpdateChecker::Setup setup;
        setup.scheduler = &scheduler;
        setup.environment = QProcessEnvironment();
        setup.runningVersion = QStringLiteral("1.0");
        setup.builtInAddresses = QList<QUrl>{QUrl(QStringLiteral("https://example.com/update/latest.json"))};
        // Reads offered at each call through the captured this, so a test may change it before
        // check(). The struct must keep its address as long as the checker can ask.
        setup.source = [this](const QUrl&, UpdateChecker::Reply reply) {
            reply(ManifestAnswer{UpdateManifest{offered, QStringLiteral("notes"), QStringLiteral("https://example.com/")},
                                 {}});
        };
        checker = std::make_unique<UpdateChecker>(setup);
    }

    QString offered = QStringLiteral("2.1.0");
    ManualScheduler scheduler{100.0};
    // Declared last so that it is destroyed first, while the scheduler it was given a pointer to
    // still exists.
    std::unique_ptr<UpdateChecker> checker;
};

struct TopBarRig {
    TopBarRig() : bar(*updates.checker)
    {
        bar.resize(1120, TopBar::bandHeight);
        bar.onOpenSettings = [this] { ++settingsOpened; };
        bar.onShowUpdate = [this](const UpdateManifest& manifest) { shownUpdates << manifest.version; };
        bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    // Must stay above bar: members are built in declaration order, and the bar's constructor needs
    // updates.checker.
    OfferingChecker updates;
    TopBar bar;
    int settingsOpened = 0;
    QStringList shownUpdates;
};

TEST(TopBar, IsAn82PointBandWithItsContentFourPointsAboveTheBottom)
{
    TopBarRig rig;
    EXPECT_EQ(rig.bar.height(), 82);
    ASSERT_NE(rig.bar.iconLabel(), nullptr);
    EXPECT_EQ(rig.bar.iconLabel()->size(), QSize(46, 46));
    // QRect::bottom() is top + height - 1, hence the + 1: a 46-high icon that ends at 78 starts at
    // y = 32.
    EXPECT_EQ(rig.bar.iconLabel()->geometry().bottom() + 1, 82 - 4);
    EXPECT_EQ(rig.bar.iconLabel()->x(), 24);
    EXPECT_EQ(rig.bar.brandLabel()->text(), QStringLiteral("Velmora"));
    EXPECT_EQ(rig.bar.brandLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rig.bar.taglineLabel()->text(), L(QStringLiteral("无损批量粗剪")));
    EXPECT_EQ(rig.bar.settingsButton()->geometry().right() + 1, 1120 - 18);
    const QImage band = rig.bar.grab().toImage();
    EXPECT_EQ(band.pixelColor(600, 10).rgb(), T::bg().rgb());
}

TEST(TopBar, WithoutAnOfferOnlyTheSettingsButtonShowsAndItOpensTheSettings)
{
    TopBarRig rig;
    EXPECT_FALSE(rig.bar.updateBadge()->isVisible());
    EXPECT_EQ(rig.bar.settingsButton()->text(), L(QStringLiteral("偏好设置")));
    QTest::mouseClick(rig.bar.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(rig.settingsOpened, 1);
}

TEST(TopBar, ANewerVersionShowsTheBadgeLeftOfTheSettingsUntilItIsSkipped)
{
    TopBarRig rig;
    rig.updates.checker->check(true);
    UpdateBadge* badge = rig.bar.updateBadge();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), Lf(QStringLiteral("新版本 %@"), QStringLiteral("2.1.0")));
    EXPECT_EQ(badge->toolTip(), L(QStringLiteral("有新版本，点开查看更新说明")));
    // Lets queued events run before the badge's and button's positions are compared.
    QApplication::processEvents();
    EXPECT_LT(badge->geometry().right(), rig.bar.settingsButton()->x());
    EXPECT_EQ(rig.bar.settingsButton()->x() - badge->geometry().right() - 1, 8);

    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(rig.shownUpdates, QStringList{QStringLiteral("2.1.0")});

    rig.updates.checker->skipAvailableVersion();
    EXPECT_FALSE(badge->isVisible());
}

TEST(TopBar, ABarMadeWhileAnOfferStandsShowsItAtOnce)
{
    OfferingChecker updates;
    updates.offered = QStringLiteral("3.0");
    updates.checker->check(true);
    TopBar bar(*updates.checker);
    // This bar is never shown, so isVisible() would be false whatever the badge's state;
    // isHidden() looks at the badge's own flag alone.
    EXPECT_FALSE(bar.updateBadge()->isHidden());
    EXPECT_EQ(bar.updateBadge()->manifest().version, QStringLiteral("3.0"));
}

} // namespace
