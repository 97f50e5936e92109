/*
 * Checks the About window from four sides: its lifetime, the keys that close it, the text and look
 * of its view, and the menu item that opens it. The window tests go through the process-wide
 * AboutWindowController, so its window carries over from one test to the next. The version and
 * view tests use AboutView directly and need no controller. The menu test takes its main window
 * from the ShellWindowTest fixture.
 */
#include "ShellWindowSupport.h"

#include "app/AboutView.h"
#include "app/AboutWindowController.h"
#include "store/Loc.h"
#include "store/LocStrings.h"
#include "store/ThemeStore.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <algorithm>

namespace {

// Counts hidden windows too, since topLevelWidgets lists them whether or not they are shown; a
// second window could not escape by being closed.
int aboutWindowCount()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return static_cast<int>(std::count_if(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->objectName() == QStringLiteral("aboutWindow");
    }));
}

TEST(AboutWindow, OneWindowForTheProcessThatComesBackWhereItWasLeft)
{
    AboutWindowController& about = AboutWindowController::shared();
    about.show();
    // A QPointer becomes null when its widget is destroyed, which lets the checks after close()
    // tell a hidden window from a deleted one.
    const QPointer<QWidget> first = about.window;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    about.show();
    EXPECT_EQ(about.window, first);
    EXPECT_EQ(aboutWindowCount(), 1);

    // Fixed size; a close button but no minimise or maximise control.
    EXPECT_EQ(first->minimumSize(), QSize(420, 340));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    EXPECT_EQ(first->maximumSize(), QSize(420, 340));
    const Qt::WindowFlags flags = first->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(first->windowTitle().isEmpty());

    first->move(150, 130);
    // Read back instead of assuming 150, 130, because the window system may adjust a requested
    // position.
    const QPoint where = first->pos();
    first->close();
    // A window deleted on close would go through a deferred delete. Running those events now makes
    // such a deletion visible to the next check, which could otherwise pass too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(first, nullptr) << "closing only hides it";
    EXPECT_FALSE(first->isVisible());

    about.show();
    EXPECT_EQ(about.window, first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), where);
    EXPECT_EQ(aboutWindowCount(), 1);
}

TEST(AboutWindow, EscapeAndCtrlWCloseIt)
{
    AboutWindowController& about = AboutWindowController::shared();
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
        // Shown again on each pass, because the previous key has just closed it.
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(about.window));
        // The key goes to the native window handle, not to a chosen widget, so Qt delivers it
        // along its usual route and the test need not know which child has the focus.
        QTest::keyClick(about.window->windowHandle(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(about.window->isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

TEST(AboutWindow, VersionLineFallsBackWhenTheBuildLeftItEmpty)
{
    struct Case {
        const char* version;
        const char* build;
        const char16_t* line;
    };
    // Version and build fall back separately, to 1.0 and 1: an empty version with build 27 keeps
    // the 27, and version 2.0 with an empty build keeps the 2.0.
    const Case cases[] = {
        {"1.4", "27", u"版本 1.4（27）"},
        {"", "27", u"版本 1.0（27）"},
        {"2.0", "", u"版本 2.0（1）"},
        {"", "", u"版本 1.0（1）"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AboutView::versionLine(QString::fromUtf8(c.version), QString::fromUtf8(c.build)),
                  QString::fromUtf16(c.line));
    // Without arguments the line comes from the build's own macros, so the expected text is
    // assembled from them and follows a version change.
    EXPECT_EQ(AboutView::versionLine(),
              QStringLiteral("版本 ") + QStringLiteral(VELMORA_VERSION) + QStringLiteral("（") + QStringLiteral(VELMORA_BUILD)
                  + QStringLiteral("）"));
}

// Compares red, green and blue with a tolerance of 3 each and ignores alpha: 100 against 103
// passes, 104 does not. The slack is needed because the sampled pixels lie a little inside the
// gradient, where the end colours are already slightly mixed.
bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) <= 3 && std::abs(actual.green() - expected.green()) <= 3
           && std::abs(actual.blue() - expected.blue()) <= 3;
}

TEST(AboutWindow, ViewShowsItsLinesTopToBottomOverTheThemeGradient)
{
    AboutView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.size(), QSize(420, 340));

    QList<QLabel*> labels = view.findChildren<QLabel*>();
    // The icon: the application's own, 84 points square, above the name.
    const QList<QLabel*> pictures = view.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    const auto icon = std::find_if(pictures.begin(), pictures.end(),
                                   [](const QLabel* label) { return !label->pixmap().isNull(); });
    ASSERT_NE(icon, pictures.end());
    EXPECT_EQ((*icon)->size(), QSize(84, 84));
    labels.removeIf([](const QLabel* label) { return label->text().isEmpty(); }); // the icon
    // findChildren follows the object tree, not the screen, so the labels are sorted by their top
    // edge before their texts are compared in reading order.
    std::sort(labels.begin(), labels.end(), [](const QLabel* a, const QLabel* b) { return a->y() < b->y(); });
    QStringList texts;
    for (const QLabel* label : labels)
        texts.append(label->text());
    // The name and the version line are never looked up.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Velmora"), L(QStringLiteral("无损批量粗剪")), AboutView::versionLine(),
                                  L(QStringLiteral("只修剪时长，不重新编码")),
                                  L(QStringLiteral("画面与声音保持原始数据，画质零损失")),
                                  L(QString::fromUtf16(LocStrings::rightsNotice))}));
    // front() on an empty list is undefined, so the test stops here if no text label was found.
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front()->palette().color(QPalette::WindowText), T::goldHi());
    for (const QLabel* label : labels)
        EXPECT_TRUE(view.rect().contains(label->geometry())) << label->text().toStdString();

    const QImage image = view.grab().toImage();
    // Rows 1 and 338 lie just inside the top and bottom of the 340-high view, and column 2 keeps
    // clear of the labels. A plain if replaces the usual EXPECT so that the picture is saved
    // before the failure is reported.
    if (!near(image.pixelColor(2, 1), T::well()) || !near(image.pixelColor(2, 338), T::panel())) {
        const QString path = QDir::temp().filePath(QStringLiteral("velmora-about-actual.png"));
        image.save(path);
        ADD_FAILURE() << "the background is not the well-to-panel gradient; see " << path.toStdString();
    }
}

using AboutMenuTest = ShellWindowTest;

TEST_F(AboutMenuTest, HelpMenuItemShowsTheAboutWindow)
{
    QAction* item = nullptr;
    // The item is found by its translated text, so the lookup works in whatever language the
    // strings are loaded.
    for (QAction* action : window()->menuBar()->findChildren<QAction*>())
        if (action->text() == L(QStringLiteral("关于 Velmora")))
            item = action;
    ASSERT_NE(item, nullptr);
    // trigger() runs the action as a click would, without opening the menu.
    item->trigger();
    ASSERT_NE(AboutWindowController::shared().window, nullptr);
    EXPECT_TRUE(AboutWindowController::shared().window->isVisible());
}

} // namespace
