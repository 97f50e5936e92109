// The search field on a real X display, typed into and clicked away from by
// an outside tool as a person would: the keys go to the field only while the
// user edits it. Qt chooses its platform once per process, so the test
// starts a private display and runs this same executable on it once per
// case; those runs do the typing and report as ordinary tests.
#include "VirtualDisplay.h"
#include "app/TarnellApp.h"
#include "model/AppState.h"
#include "support/Fixtures.h"
#include "ui/mainwindow/RowMouseView.h"
#include "ui/mainwindow/Sidebar.h"
#include "ui/mainwindow/SidebarControls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

namespace {

const char* const kOnDisplayVariable = "VELMORA_ON_TEST_DISPLAY";

QString q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The application on the display this process was started on, with two clips
// listed: "beach.mov" (ProRes: every frame is a keyframe, so the Out lands
// exactly on the playhead) and "harbour.mp4".
class OnTheDisplay {
public:
    OnTheDisplay()
    {
        const std::filesystem::path folder = testsupport::freshFolder("clips");
        beach_ = q(folder / "beach.mov");
        const QString harbour = q(folder / "harbour.mp4");
        ok_ = QFile::copy(QString::fromStdString(testsupport::fixture("prores.mov")), beach_)
              && QFile::copy(QString::fromStdString(testsupport::fixture("h264_aac.mp4")), harbour);
        QProcessEnvironment environment;
        environment.insert("TARNELL_DEMO", beach_ + ":" + harbour);
        TarnellApp::Setup setup;
        setup.environment = environment;
        app_ = std::make_unique<TarnellApp>(setup);
        // Still frames are enough here: no player, no sound.
        app_->state().makePlayer = {};
        app_->launch();
    }

    // The window is up, placed and active, the clips are listed and the
    // launch has let go of the focus.
    bool ready()
    {
        if (!ok_ || !QTest::qWaitForWindowActive(window(), 20'000))
            return false;
        const AppState& state = app_->state();
        if (!QTest::qWaitFor([&] { return state.sources().size() == 2 && !state.isImporting(); }, 30'000))
            return false;
        // The launch moves the window onto its screen and clears the focus
        // 0.6 s in; a person's first click comes later.
        QTest::qWait(1500);
        return field() != nullptr;
    }

    QMainWindow* window() const { return app_->mainWindow(); }
    AppState& state() { return app_->state(); }
    QLineEdit* field() const
    {
        const auto* sidebar = window()->findChild<Sidebar*>();
        return sidebar != nullptr ? sidebar->searchField()->lineEdit() : nullptr;
    }
    // The shown row of the beach clip, none when it is not listed.
    QWidget* beachRow() const
    {
        for (RowMouseView* row : window()->findChildren<RowMouseView*>())
            if (row->fields().path == beach_ && row->isVisible())
                return row;
        return nullptr;
    }
    double outPoint() { return state().currentItem() ? state().currentItem()->outPoint() : -1; }
    double oneFrame() { return state().oneFrame(); }

    // Moves the real pointer to the middle of the widget and clicks.
    static bool click(QWidget* widget)
    {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        return bool(xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    }
    static bool keys(const QStringList& names)
    {
        return bool(xdotool(QStringList{"key", "--delay", "60"} + names));
    }
    static bool typeText(const QString& text) { return bool(xdotool({"type", "--delay", "60", text})); }

private:
    static std::optional<QString> xdotool(const QStringList& arguments)
    {
        return xdotoolOn(qEnvironmentVariable("DISPLAY"), arguments);
    }

    bool ok_ = false;
    QString beach_;
    std::unique_ptr<TarnellApp> app_;
};

bool onTestDisplay()
{
    return qEnvironmentVariable(kOnDisplayVariable) == QLatin1String("1")
           && QGuiApplication::platformName() == QLatin1String("xcb");
}

// Types "beach" into the search field; the list keeps the beach clip alone.
void typeTheSearch(OnTheDisplay& display)
{
    QLineEdit* field = display.field();
    ASSERT_TRUE(OnTheDisplay::click(field));
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 5000));
    ASSERT_TRUE(OnTheDisplay::typeText("beach"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.state().query() == "beach"; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.beachRow() != nullptr; }, 5000));
}

// → → → O after the field was left: the playhead steps three frames, the
// Out is set there, and the search still reads "beach".
void stepAndSetTheOut(OnTheDisplay& display)
{
    AppState& state = display.state();
    const double start = state.playhead();
    ASSERT_TRUE(OnTheDisplay::keys({"Right", "Right", "Right", "o"}));
    const double target = start + 3 * display.oneFrame();
    const bool moved = QTest::qWaitFor(
        [&] { return std::abs(state.playhead() - target) < 1e-6 && std::abs(display.outPoint() - target) < 1e-6; },
        5000);
    EXPECT_TRUE(moved) << "playhead " << state.playhead() << ", Out " << display.outPoint() << ", expected "
                       << target;
    EXPECT_EQ(display.field()->text().toStdString(), "beach");
    EXPECT_EQ(state.query().toStdString(), "beach");
    EXPECT_FALSE(display.field()->hasFocus());
}

} // namespace

TEST(SearchFieldOnADisplay, ClickingARowHandsTheKeysBack)
{
    if (!onTestDisplay())
        GTEST_SKIP() << "runs on the display SearchFieldKeys starts";
    OnTheDisplay display;
    ASSERT_TRUE(display.ready());
    typeTheSearch(display);
    ASSERT_TRUE(OnTheDisplay::click(display.beachRow()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display.field()->hasFocus(); }, 5000))
        << "the field kept the keyboard after a click on a row";
    stepAndSetTheOut(display);
}

TEST(SearchFieldOnADisplay, EscapeHandsTheKeysBack)
{
    if (!onTestDisplay())
        GTEST_SKIP() << "runs on the display SearchFieldKeys starts";
    OnTheDisplay display;
    ASSERT_TRUE(display.ready());
    typeTheSearch(display);
    ASSERT_TRUE(OnTheDisplay::keys({"Escape"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display.field()->hasFocus(); }, 5000))
        << "the field kept the keyboard after Esc";
    stepAndSetTheOut(display);
}

// Starts the display and runs each case above on it.
TEST(SearchFieldKeys, OnARealDisplayTheFieldLetsGoOfTheKeys)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    testsupport::fixture("prores.mov"); // fails without the generated clips
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    for (const char* name : {"ClickingARowHandsTheKeysBack", "EscapeHandsTheKeysBack"}) {
        QString transcript;
        EXPECT_TRUE(runTestOnDisplay(display, kOnDisplayVariable, QStringLiteral("SearchFieldOnADisplay.") + name,
                                     120'000, &transcript))
            << name << "\n" << transcript.toStdString();
    }
}
