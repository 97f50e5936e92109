/*
 * Drives the general settings page with mouse and key events and checks its link with the
 * preferences in both directions: a control writes to the store, and a change made in the store
 * shows in the control. Each test builds its own SettingsRig, shows it, finds widgets inside
 * rig.view and compares their state with rig.prefs, rig.theme or the launch count. Choosing a
 * theme rebuilds the page, so widgets have to be looked up again after rig.settle().
 */
#include "SettingsRig.h"
#include "ui/controls/OptionChip.h"
#include "ui/controls/ToggleRow.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/NamingSection.h"
#include "ui/settings/TemplateModel.h"
#include "ui/settings/ThemeSwatch.h"

#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Searches the view on every call instead of keeping a pointer, so a call made after a rebuild
// finds the page that is there now. The result is null when the view holds no such page.
GeneralPage* page(const SettingsRig& rig)
{
    return rig.view->findChild<GeneralPage*>();
}

NamingSection* naming(const SettingsRig& rig)
{
    return rig.view->findChild<NamingSection*>();
}

// Types text as an input method would: one key event per character, so a
// Chinese character is typed like any other.
void typeText(QWidget* field, const QString& text)
{
    for (const QChar character : text) {
        // The key code is 0 and the character travels only as the event's text. sendEvent delivers
        // it at once, so the store can be checked as soon as the loop ends.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(field, &press);
    }
}

void click(QWidget* widget)
{
    // A fatal assertion in a helper returns from the helper only; the calling test goes on without
    // the click.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

TEST(NamingSection, TheDefaultTemplateShowsOneActiveChipAndTheExample)
{
    SettingsRig rig;
    rig.show();
    NamingSection* section = naming(rig);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->field()->text(), QStringLiteral("原名"));
    QList<bool> active;
    for (OptionChip* chip : section->chips())
        active.append(chip->isSelected());
    EXPECT_EQ(active, (QList<bool>{true, false, false, false}));
    EXPECT_EQ(section->example()->text(), QStringLiteral("demo_sunset_02.mp4"));
}

TEST(NamingSection, TypingStoresAtOnceAndOutsideChangesComeBack)
{
    SettingsRig rig;
    rig.show();
    QLineEdit* field = naming(rig)->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QString());
    typeText(field, QStringLiteral("原名_第"));
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{原名}_第"));
    EXPECT_EQ(field->text(), QStringLiteral("原名_第"));
    EXPECT_TRUE(naming(rig)->example()->text().startsWith(QStringLiteral("demo_sunset_第")));

    // Braces typed around a word stay literal.
    field->selectAll();
    typeText(field, QStringLiteral("{原名}"));
    // The stored form has one more pair of braces than the field shows, and showing it again must
    // drop just that pair.
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{{原名}}"));
    EXPECT_EQ(field->text(), QStringLiteral("{原名}"));

    // The main window's template menu, say.
    rig.prefs.update([](Prefs& prefs) { prefs.nameTemplate = QStringLiteral("{原名}_{日期}"); });
    EXPECT_EQ(field->text(), QStringLiteral("原名_日期"));
    EXPECT_EQ(rig.view->templateModel().text(), QStringLiteral("原名_日期"));
    // The outside change arrives while the user is in the field, so its text must be replaced
    // without taking the focus away.
    EXPECT_TRUE(field->hasFocus());
}

TEST(NamingSection, ChipsToggleTheirTokens)
{
    SettingsRig rig;
    rig.show();
    click(naming(rig)->chips()[1]); // 序号
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{原名}_{序号}"));
    click(naming(rig)->chips()[3]); // 日期
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{原名}_{序号}_{日期}"));
    EXPECT_TRUE(naming(rig)->chips()[3]->isSelected());
    click(naming(rig)->chips()[1]);
    // Removing the middle token takes one separator with it: {原名}_{序号}_{日期} becomes {原名}_{日期},
    // with no doubled underscore.
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{原名}_{日期}"));
    EXPECT_EQ(naming(rig)->field()->text(), QStringLiteral("原名_日期"));

    // A cleared field: 序号 alone.
    rig.prefs.update([](Prefs& prefs) { prefs.nameTemplate.clear(); });
    // An empty template still shows the first chip as selected, yet the next click must not bring
    // 原名 or a separator into the stored text.
    EXPECT_TRUE(naming(rig)->chips()[0]->isSelected());
    click(naming(rig)->chips()[1]);
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{序号}"));
}

TEST(GeneralPage, AThemeSwatchSwitchesOnceAndTheWindowFollows)
{
    SettingsRig rig;
    rig.show();
    QSignalSpy switched(&rig.theme, &ThemeStore::themeChanged);
    click(page(rig)->swatches()[2]);
    EXPECT_EQ(rig.theme.id(), ThemeID::midnight);
    EXPECT_EQ(rig.prefs.prefs().theme, QStringLiteral("midnight"));
    EXPECT_EQ(switched.count(), 1);
    rig.settle();
    // The rebuilt page marks midnight, and the window is drawn in its colours.
    ASSERT_NE(page(rig), nullptr);
    EXPECT_TRUE(page(rig)->swatches()[2]->isSelected());
    EXPECT_FALSE(page(rig)->swatches()[0]->isSelected());
    const QImage picture = rig.view->grab().toImage();
    EXPECT_EQ(picture.pixelColor(700, 530), ThemeID(ThemeID::midnight).palette().bg);
    auto* title = rig.view->findChild<QLabel*>(QStringLiteral("settingsHeaderTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), ThemeID(ThemeID::midnight).palette().text);

    click(page(rig)->swatches()[2]);
    // Clicking the swatch already in use announces no second change, so the count stays at 1.
    EXPECT_EQ(switched.count(), 1);
}

TEST(GeneralPage, TheEnglishPillStoresTheChoiceAndRelaunchesOnce)
{
    SettingsRig rig;
    rig.show();
    QList<QString> texts;
    for (OptionChip* pill : page(rig)->languagePills())
        texts.append(pill->text());
    EXPECT_EQ(texts, (QList<QString>{L(QStringLiteral("跟随系统")), QStringLiteral("简体中文"), QStringLiteral("English")}));
    EXPECT_TRUE(page(rig)->languagePills()[0]->isSelected());

    click(page(rig)->languagePills()[2]);
    rig.runTasks();
    EXPECT_EQ(rig.prefs.prefs().language, QStringLiteral("en"));
    EXPECT_EQ(rig.launches, 1);
    rig.settle();
    EXPECT_TRUE(page(rig)->languagePills()[2]->isSelected());
    // The language already chosen: nothing happens.
    click(page(rig)->languagePills()[2]);
    rig.runTasks();
    EXPECT_EQ(rig.launches, 1);
}

TEST(GeneralPage, TheProjectSwitchWritesTheRestorePreference)
{
    SettingsRig rig;
    rig.show();
    ToggleRow* row = page(rig)->restoreRow();
    EXPECT_TRUE(row->isOn());
    click(row->toggleSwitch());
    EXPECT_FALSE(rig.prefs.prefs().restoreLastProject);
    // The same row pointer is read again after this update, which shows that a store change
    // reaches the existing row.
    rig.prefs.update([](Prefs& prefs) { prefs.restoreLastProject = true; });
    EXPECT_TRUE(row->isOn());
}

} // namespace
