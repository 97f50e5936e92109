// Pictures of the update section on a settings panel, in each theme and
// language, for a person to look at. Not part of the suite, as it checks
// nothing; run it by hand:
//   VELMORA_SHOT_DIR=/tmp/shots build/tests/ui/settings/update_section_pictures
#include "UpdateSectionRig.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"

#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(UpdateSectionPictures, EachThemeAndLanguage)
{
    const QString folder = qEnvironmentVariable("VELMORA_SHOT_DIR");
    ASSERT_FALSE(folder.isEmpty()) << "VELMORA_SHOT_DIR names the folder for the pictures";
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
