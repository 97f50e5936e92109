#include "ShellWindowSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <functional>

namespace {

using KeyMonitorTest = ShellWindowTest;

TEST_F(KeyMonitorTest, TypingIntoATextFieldStaysText)
{
    auto* field = new QLineEdit(app->contentView());
    field->setGeometry(10, 10, 200, 24);
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    type(Qt::Key_I);
    type(Qt::Key_J);
    EXPECT_EQ(field->text(), QStringLiteral("ij"));
    EXPECT_TRUE(model.calls.isEmpty()) << model.calls.join(' ').toStdString();
}

// The import dialog closing hands the focus back to the search field: the
// keys that follow are shortcuts, not a filter typed into the list.
TEST_F(KeyMonitorTest, AfterADialogOrMenuClosesTheKeysAreShortcutsAgain)
{
    auto* field = new QLineEdit(app->contentView());
    field->setGeometry(10, 10, 200, 24);
    field->show();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    {
        QDialog dialog(window());
        dialog.setModal(true);
        dialog.resize(200, 100);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // (A person's next key comes long after the loop has turned.)
    EXPECT_TRUE(QTest::qWaitFor([field] { return !field->hasFocus(); }, 2000));
    model.playheadValue = 1.5;
    type(Qt::Key_Space);
    type(Qt::Key_I);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(model.take(), (QStringList{"togglePlay()", "setInPoint(true,1.5)"}));

    // The same after a menu: the popup hands the focus back as it closes.
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    QMenu menu(window());
    menu.addAction(QStringLiteral("item"));
    menu.popup(window()->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.close();
    EXPECT_TRUE(QTest::qWaitFor([field] { return !field->hasFocus(); }, 2000));
    type(Qt::Key_Space);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(model.take(), QStringList{"togglePlay()"});

    // A field the user clicks into again takes the typing.
    QTest::mouseClick(field, Qt::LeftButton);
    type(Qt::Key_J);
    EXPECT_EQ(field->text(), QStringLiteral("j"));
}

// A widget that takes no focus on a click, as the source rows, the preview
// and the panels are.
class PlainArea : public QWidget {
public:
    explicit PlainArea(QWidget* parent) : QWidget(parent)
    {
        setGeometry(10, 60, 200, 40);
        show();
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The user types a search, then clicks a row (or presses Esc): the field
// keeps its text and the keys that follow are the editing shortcuts again.
TEST_F(KeyMonitorTest, APressElsewhereOrEscapeEndsTheEditingOfATextField)
{
    auto* field = new QLineEdit(app->contentView());
    field->setGeometry(10, 10, 200, 24);
    field->show();
    auto* row = new PlainArea(app->contentView());
    auto* piece = new PlainArea(row); // a row's own parts count as elsewhere too
    piece->setGeometry(0, 0, 20, 20);
    auto* focusTaker = new KeySink(app->contentView());
    focusTaker->move(10, 120);
    focusTaker->show();
    for (QWidget* widget : {static_cast<QWidget*>(field), static_cast<QWidget*>(row), static_cast<QWidget*>(focusTaker)})
        widget->raise(); // over the window's own regions
    model.playheadValue = 1.5;
    // Presses arrive at the window, as the windowing system delivers them.
    const auto click = [this](QWidget* widget, Qt::MouseButton button, QPoint at) {
        QTest::mouseClick(handle(), button, {}, widget->mapTo(window(), at));
    };

    const struct {
        const char* leaving;
        std::function<void()> leave;
    } ways[] = {
        {"a press on a row", [&] { click(row, Qt::LeftButton, {100, 20}); }},
        {"a press on a row's part", [&] { click(piece, Qt::LeftButton, {5, 5}); }},
        {"a right press", [&] { click(row, Qt::RightButton, {100, 20}); }},
        {"Esc", [&] { type(Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        field->clear();
        click(field, Qt::LeftButton, {20, 12});
        ASSERT_TRUE(field->hasFocus()) << way.leaving;
        type(Qt::Key_B);
        type(Qt::Key_O);
        type(Qt::Key_Right);
        type(Qt::Key_Backspace);
        EXPECT_EQ(field->text(), "b") << way.leaving;
        EXPECT_TRUE(model.take().isEmpty()) << way.leaving;
        // A click inside the field keeps it editing.
        click(field, Qt::LeftButton, {150, 12});
        ASSERT_TRUE(field->hasFocus()) << way.leaving;

        way.leave();
        EXPECT_FALSE(field->hasFocus()) << way.leaving;
        type(Qt::Key_Right);
        type(Qt::Key_O);
        EXPECT_EQ(field->text(), "b") << way.leaving;
        EXPECT_EQ(model.take(), (QStringList{"stepFrames(1)", "setOutPoint(true,1.5)"})) << way.leaving;
    }
    EXPECT_EQ(row->presses, 2) << "the row still gets its presses";
    EXPECT_EQ(piece->presses, 1);

    // A press on a control that takes the focus on a click gets it, as ever.
    click(field, Qt::LeftButton, {20, 12});
    click(focusTaker, Qt::LeftButton, {5, 5});
    EXPECT_TRUE(focusTaker->hasFocus());
}

TEST_F(KeyMonitorTest, EscapeLeavesFullScreen)
{
    window()->showFullScreen();
    ASSERT_TRUE(window()->isFullScreen());
    model.playing = true;
    type(Qt::Key_Escape);
    EXPECT_FALSE(window()->isFullScreen());
    EXPECT_EQ(model.take(), (QStringList{"pause()", "cancelEdgeDrag()"}));
}

TEST_F(KeyMonitorTest, SingleKeysActOnceAndGoNoFurther)
{
    auto* sink = new KeySink(app->contentView());
    sink->show();
    sink->setFocus();
    model.playheadValue = 2.5;
    // "i" also has a menu shortcut: the monitor takes it first, so it acts once.
    type(Qt::Key_I);
    EXPECT_EQ(model.take(), QStringList{"setInPoint(true,2.5)"});
    type(Qt::Key_Right);
    EXPECT_EQ(model.take(), QStringList{"stepFrames(1)"});
    type(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{"jumpToNextCut()"});
    type(Qt::Key_Space);
    EXPECT_EQ(model.take(), QStringList{"togglePlay()"});
    EXPECT_EQ(sink->keys, QList<int>{});
}

TEST_F(KeyMonitorTest, EscapeActsOnceAndStillReachesTheWindow)
{
    auto* sink = new KeySink(app->contentView());
    sink->show();
    sink->setFocus();
    model.playing = true;
    type(Qt::Key_Escape);
    EXPECT_EQ(model.take(), (QStringList{"pause()", "cancelEdgeDrag()"}));
    EXPECT_EQ(sink->keys, QList<int>{Qt::Key_Escape});
}

TEST_F(KeyMonitorTest, DeletePassesWithoutASourceAndDeletesWithOne)
{
    auto* sink = new KeySink(app->contentView());
    sink->show();
    sink->setFocus();
    type(Qt::Key_Delete);
    EXPECT_TRUE(model.take().isEmpty());
    EXPECT_EQ(sink->keys, QList<int>{Qt::Key_Delete});
    model.duration = 10;
    type(Qt::Key_Backspace);
    EXPECT_EQ(model.take(), QStringList{"deleteActiveSegment()"});
    EXPECT_EQ(sink->keys, QList<int>{Qt::Key_Delete});
}

TEST_F(KeyMonitorTest, ModifiedKeysReachTheMenusExactlyOnce)
{
    type(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(model.take(), QStringList{"jumpToKeyframe(-1)"});
    type(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{"exportCurrent()"});
    type(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{"splitAtPlayhead()"});
    type(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{"zoomIn()"});
    type(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{"removeSelected()"});
    type(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{"removeSelected()"});
    type(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model.take(), QStringList{"exportAll()"});
}

TEST_F(KeyMonitorTest, NothingIsTakenWhileTheSettingsAreOpen)
{
    auto* sink = new KeySink(app->contentView());
    sink->show();
    sink->setFocus();
    ShortcutGate::settingsOpen = true;
    type(Qt::Key_J);
    type(Qt::Key_Space);
    EXPECT_TRUE(model.take().isEmpty());
    EXPECT_EQ(sink->keys, (QList<int>{Qt::Key_J, Qt::Key_Space}));
    // The menu shortcuts that need no Ctrl are held back as well: the keys
    // go on to the focused control.
    sink->keys.clear();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } heldBack[] = {{Qt::Key_I, Qt::NoModifier},     {Qt::Key_O, Qt::NoModifier},
                    {Qt::Key_Left, Qt::NoModifier},  {Qt::Key_Right, Qt::NoModifier},
                    {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Right, Qt::AltModifier}};
    for (const auto& press : heldBack)
        type(press.key, press.modifiers);
    EXPECT_TRUE(model.take().isEmpty());
    EXPECT_EQ(sink->keys, (QList<int>{Qt::Key_I, Qt::Key_O, Qt::Key_Left, Qt::Key_Right, Qt::Key_Left, Qt::Key_Right}));
    // Ctrl shortcuts still reach the menus.
    type(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{"exportCurrent()"});
    // Once the gate is lowered the same keys edit again.
    ShortcutGate::settingsOpen = false;
    model.playheadValue = 1.5;
    type(Qt::Key_O);
    type(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(model.take(), (QStringList{"setOutPoint(true,1.5)", "jumpToKeyframe(-1)"}));
}

// Keys typed into the settings window never edit the project behind it; the
// menus' single-key shortcuts come back once it is closed.
TEST_F(KeyMonitorTest, KeysTypedInTheSettingsWindowLeaveTheProjectAlone)
{
    model.duration = 10;
    model.playheadValue = 2;
    app->showSettings();
    QWidget* settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    for (Qt::Key key : {Qt::Key_I, Qt::Key_O, Qt::Key_Left, Qt::Key_Right})
        QTest::keyClick(settings->windowHandle(), key);
    QTest::keyClick(settings->windowHandle(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(settings->windowHandle(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(model.take().isEmpty());
    settings->close();
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // A text field handed the focus back gives it up on the next turn of
    // the loop, long before a person's next key.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QWidget* focus = QApplication::focusWidget();
            return focus == nullptr || !focus->testAttribute(Qt::WA_InputMethodEnabled);
        },
        2000));
    type(Qt::Key_O);
    type(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(model.take(), (QStringList{"setOutPoint(true,2)", "jumpToKeyframe(1)"}));
}

TEST_F(KeyMonitorTest, SpaceAtTheMainWindowPlaysOnlyWhileTheSettingsWindowIsClosed)
{
    auto* sink = new KeySink(app->contentView());
    sink->show();
    sink->setFocus();
    app->showSettings();
    QWidget* settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    // Sent to the main window, whichever window is active.
    type(Qt::Key_Space);
    EXPECT_TRUE(model.take().isEmpty());
    settings->close();
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    sink->setFocus();
    type(Qt::Key_Space);
    EXPECT_EQ(model.take(), QStringList{"togglePlay()"});
}

TEST_F(KeyMonitorTest, NothingIsTakenUnderAModalDialog)
{
    QDialog dialog(window());
    dialog.setModal(true);
    dialog.resize(200, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(dialog.windowHandle(), Qt::Key_J);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_I);
    EXPECT_TRUE(model.take().isEmpty());
}

TEST_F(KeyMonitorTest, KeysPassOnceTheModelIsGone)
{
    auto* sink = new KeySink(app->contentView());
    sink->show();
    sink->setFocus();
    app->appDelegate().state = nullptr;
    type(Qt::Key_J);
    EXPECT_EQ(sink->keys, QList<int>{Qt::Key_J});
    EXPECT_TRUE(model.take().isEmpty());
}

} // namespace
