/*
 * Builds small controls on their own and checks them from outside: by sampling pixels of a grabbed
 * picture, by reading the values they expose, and by counting signals after simulated clicks.
 * Hover is simulated by sending enter and leave events straight to the widget, which works without
 * showing it; before a simulated click the widget is shown and waited for. The panel cases also
 * depend on an environment variable, which is shared by the whole process, so that test clears it
 * again when it ends.
 */
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "support/WidgetPicture.h"
#include "ui/controls/AppIcon.h"
#include "ui/controls/CutButton.h"
#include "ui/controls/GhostWideButton.h"
#include "ui/controls/Panel.h"
#include "ui/controls/SectionTitle.h"
#include "ui/controls/ToggleRow.h"

#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::over;

// A tolerance of 3 serves flat fills; a sample taken from a gradient passes its own, such as 12
// for the cut button.
bool close(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    return testsupport::colourNear(actual, expected, tolerance);
}

// Grabbing paints the widget even when it was never shown. RGB32 holds no alpha, so a sampled
// pixel is the final opaque colour and can be compared with a blended one.
QImage picture(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// sendEvent delivers before it returns, so the hover state can be checked on the next line. No
// real pointer moves, so a test that enters must also send the leave.
void hoverOver(QWidget& widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &leave);
    }
}

struct BorderCase {
    const char* name;
    // What the caller passes to the constructor; `drawn` is what must come out once the
    // environment has had its say.
    bool border;
    const char* noBorder; // null: unset
    bool drawn;
};

// Every window draws the application's icon from this library alone: the
// picture is compiled in with it.
TEST(AppIcon, TheIconIsDrawnFromTheResourceCompiledIn)
{
    EXPECT_FALSE(appicon::resourceIcon().isNull());
    const QImage image = sharedAppIcon().pixmap(64, 64).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_GT(qAlpha(image.pixel(32, 32)), 0) << "the middle of the icon is painted";
}

TEST(Panel, TheBorderIsDrawnUnlessSwitchedOffByTheCallerOrByNOBORDERExactlyOne)
{
    const BorderCase cases[] = {
        {"default", true, nullptr, true},
        {"border false", false, nullptr, false},
        {"NOBORDER=1", true, "1", false},
        {"NOBORDER=0", true, "0", true},
        {"NOBORDER=true", true, "true", true},
    };
    for (const BorderCase& c : cases) {
        // The variable is set or cleared before the panel is built, so no case inherits the value
        // of the one before it. Of the three values tried only the exact text "1" removes the
        // border: "0" and "true" leave it on.
        if (c.noBorder != nullptr)
            qputenv("NOBORDER", c.noBorder);
        else
            qunsetenv("NOBORDER");
        Panel panel(13, c.border);
        panel.resize(120, 60);
        EXPECT_EQ(panel.drawsBorder(), c.drawn) << c.name;
        // The left edge's middle: the border over the fill, or the fill alone.
        const QColor edge = picture(panel).pixelColor(0, 30);
        // The line colour is blended over the fill, so the expected edge is the mix of both and
        // not the plain line colour.
        const QColor expected = c.drawn ? over(T::line(), T::panel()) : T::panel();
        EXPECT_TRUE(close(edge, expected)) << c.name << " " << edge.name().toStdString();
        EXPECT_TRUE(close(picture(panel).pixelColor(60, 30), T::panel())) << c.name;
    }
    qunsetenv("NOBORDER");
}

TEST(Panel, ContentFillsThePanelUnderTheBorder)
{
    Panel panel;
    panel.resize(200, 100);
    auto* content = new QLabel(QStringLiteral("x"));
    panel.setContent(content);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The content gets the full 200 by 100, with no margin taken off for the border.
    EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 100));
    // The border stays visible over an opaque content.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::black);
    content->setPalette(palette);
    // Over black the edge must be the line blended with black. Content painted on top of the
    // border would give plain black here.
    EXPECT_TRUE(close(picture(panel).pixelColor(0, 50), over(T::line(), Qt::black)));
}

TEST(SectionTitle, TheRuleFillsTheRestOfTheRowAndStopsBeforeATrailingNote)
{
    SectionTitle plain(QStringLiteral("导出"));
    plain.resize(240, 16);
    // 240 is the full width of the row: without a note the rule runs to its very end.
    EXPECT_EQ(plain.ruleRect().right(), 240);
    EXPECT_GT(plain.ruleRect().left(), 8);

    SectionTitle noted(QStringLiteral("导出"), QStringLiteral("3 / 5"));
    noted.resize(240, 16);
    EXPECT_LT(noted.ruleRect().right(), 240 - 8);
    // The titles are the same, so the note may move the rule's right end but not its start.
    EXPECT_EQ(noted.ruleRect().left(), plain.ruleRect().left());
    EXPECT_EQ(noted.ruleRect().height(), 1);
}

TEST(ToggleRow, OnlyTheSwitchTogglesAndItsKnobMovesToTheOtherEnd)
{
    ToggleRow row(QStringLiteral("自动检查更新"), false);
    row.resize(300, 24);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QSignalSpy toggles(&row, &ToggleRow::toggled);

    // A click on the title must neither emit the signal nor change the value.
    QTest::mouseClick(row.titleLabel(), Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 0);
    EXPECT_FALSE(row.isOn());

    ToggleSwitch* knob = row.toggleSwitch();
    EXPECT_EQ(knob->size(), QSize(30, 17));
    // The switch is 30 wide, so x 8 lies in the left half and x 21 in the right; row 8 is the
    // middle of the 17. The knob's colour is looked for on the left while off and on the right
    // once on.
    EXPECT_TRUE(close(picture(*knob).pixelColor(8, 8), T::text4()));
    QTest::mouseClick(knob, Qt::LeftButton);
    ASSERT_EQ(toggles.count(), 1);
    EXPECT_TRUE(toggles.at(0).at(0).toBool());
    EXPECT_TRUE(row.isOn());
    EXPECT_TRUE(close(picture(*knob).pixelColor(21, 8), T::iconBright()));

    // The caller's value is shown without being announced.
    row.setOn(false);
    EXPECT_FALSE(row.isOn());
    EXPECT_EQ(toggles.count(), 1);
}

TEST(GhostWideButton, HoverBrightensItAndAClickRunsTheAction)
{
    GhostWideButton button(QStringLiteral("导出全部（3）"));
    button.resize(220, 32);
    EXPECT_EQ(button.height(), 32);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // One spot is sampled before, during and after the hover, so a difference can come only from
    // the state of the button.
    const QColor quietFill = picture(button).pixelColor(110, 4);

    hoverOver(button, true);
    EXPECT_TRUE(button.hover().on());
    EXPECT_NE(picture(button).pixelColor(110, 4), quietFill);
    hoverOver(button, false);
    EXPECT_FALSE(button.hover().on());
    EXPECT_EQ(picture(button).pixelColor(110, 4), quietFill);

    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(CutButton, LooksUpItsLabelAndTooltipAndTurnsGoldWhileHovered)
{
    CutButton button;
    EXPECT_EQ(button.text(), L(QStringLiteral("剪切")));
    EXPECT_EQ(button.toolTip(), L(QStringLiteral("在播放头处剪切（Ctrl+K）")));
    EXPECT_EQ(button.height(), 24);
    // The button is never resized here: it must already have its hinted size when built.
    EXPECT_EQ(button.sizeHint(), button.size());
    EXPECT_EQ(button.labelColour(), T::text2());

    hoverOver(button, true);
    EXPECT_EQ(button.labelColour(), T::onGoldDeep());
    // The top of the gradient behind the label.
    EXPECT_TRUE(close(picture(button).pixelColor(button.width() - 3, 2), T::goldHi(), 12));
    hoverOver(button, false);
    EXPECT_EQ(button.labelColour(), T::text2());

    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
