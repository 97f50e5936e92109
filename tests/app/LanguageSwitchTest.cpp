#include "ShellWindowSupport.h"

#include "store/Loc.h"

#include <QLabel>
#include <QMenuBar>

namespace {

// Switches the interface language without saving or relaunching.
void switchTo(AppLang lang)
{
    Loc& loc = Loc::shared();
    loc.suppressSideEffects = true;
    loc.setLang(lang);
    loc.suppressSideEffects = false;
}

QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

using LanguageSwitchTest = ShellWindowTest;

// The window's texts follow a switch of the interface language at once, not
// only after the relaunch: no window of mixed languages.
TEST_F(LanguageSwitchTest, TheWindowAndItsMenusTakeTheNewLanguage)
{
    const AppLang before = Loc::shared().lang();
    switchTo(AppLang::zh);
    QCoreApplication::processEvents();
    ASSERT_TRUE(labelTexts(app->contentView()).contains(QStringLiteral("素材批次")));
    ASSERT_EQ(window()->menuBar()->actions().first()->text(), QStringLiteral("文件"));

    switchTo(AppLang::en);
    QCoreApplication::processEvents();
    EXPECT_TRUE(labelTexts(app->contentView()).contains(QStringLiteral("Clip Batch")))
        << labelTexts(app->contentView()).join('|').toStdString();
    EXPECT_FALSE(labelTexts(app->contentView()).contains(QStringLiteral("素材批次")));
    EXPECT_EQ(window()->menuBar()->actions().first()->text(), QStringLiteral("File"));
    // Shortcuts still act after the menus were made anew.
    type(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(model.take().count(QStringLiteral("exportCurrent()")), 1);

    switchTo(before);
    QCoreApplication::processEvents();
}

} // namespace
