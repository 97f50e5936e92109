/*
 * Launches the whole application inside the test process with a demo clip, waits for the real
 * import, quits through the event loop and reads the autosave file that the quit leaves behind.
 * The autosave must be read after exec() returns, because the save belongs to the quit. The file
 * outlives each application object, which lets one session set up the last project for the next.
 */
#include "app/ContentView.h"
#include "app/TarnellApp.h"
#include "model/AppState.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The source paths of the autosave file, in order.
QStringList autosavedPaths()
{
    // A file that cannot be opened gives an empty list, and so does one without valid JSON,
    // because Qt's JSON lookups return empty values for missing parts. A comparison with the
    // expected path then simply fails.
    QFile file(AppState::autosaveURL());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QJsonValue& source : QJsonDocument::fromJson(file.readAll()).object().value("sources").toArray())
        paths.append(source.toObject().value("path").toString());
    return paths;
}

// Makes the path absolute but, despite the name, does not resolve symbolic links.
QString canonical(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

// The application as launched with TARNELL_DEMO naming one clip, on a
// scheduler the test drives.
TarnellApp::Setup demoSetup(ManualScheduler& scheduler, const std::string& clip)
{
    QProcessEnvironment environment;
    environment.insert("TARNELL_DEMO", QString::fromStdString(clip));
    TarnellApp::Setup setup;
    // The setup keeps only a pointer, so the callers declare the scheduler before the application
    // and it is destroyed after it.
    setup.scheduler = &scheduler;
    setup.environment = environment;
    return setup;
}

// Waits in real time, up to 30 seconds, while events are processed; the manual scheduler does not
// move. Both conditions are needed, since no import is running before the first one starts either.
// Returns false on a timeout.
bool waitForImport(const AppState& state)
{
    return QTest::qWaitFor([&] { return !state.sources().isEmpty() && !state.isImporting(); }, 30000);
}

// Launches the application with TARNELL_DEMO naming one clip, waits for the
// import, then quits it the ordinary way.
void runDemoSession(const std::string& clip, bool checkWindow)
{
    ManualScheduler scheduler;
    TarnellApp app(demoSetup(scheduler, clip));
    app.launch();
    if (checkWindow) {
        EXPECT_EQ(app.contentView()->size(), QSize(1120, 700));
        ASSERT_TRUE(app.appDelegate().firstLaunch) << "a fresh test process has no preferences";
        // The larger first-launch size comes after a delay on the manual scheduler, so it appears
        // only once that clock is moved.
        scheduler.advance(0.6);
        EXPECT_EQ(app.contentView()->size(), QSize(1180, 792));
    }
    AppState& state = app.state();
    ASSERT_TRUE(waitForImport(state));
    // Exactly one source also shows that the clip was not added to a restored project.
    ASSERT_EQ(state.sources().size(), 1);
    EXPECT_EQ(state.sources().front().url(), canonical(clip));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(DemoLaunch, TheDemoClipIsImportedInsteadOfTheLastProjectAndSavedAtQuit)
{
    const std::string earlier = testsupport::fixture("ntsc.mp4");
    const std::string demo = testsupport::fixture("h264_aac.mp4");
    runDemoSession(earlier, true);
    // A failed ASSERT inside runDemoSession leaves only that function. This one stops the test
    // unless the first clip really is the saved project, without which the second session would
    // prove nothing.
    ASSERT_EQ(autosavedPaths(), QStringList{canonical(earlier)});
    // The last project would be restored at this launch; the demo takes its place.
    runDemoSession(demo, false);
    EXPECT_EQ(autosavedPaths(), QStringList{canonical(demo)});
}

TEST(DemoLaunch, InAndOutSetThroughTheShellReachTheSaveAtQuit)
{
    const std::string clip = testsupport::fixture("h264_aac.mp4");
    ManualScheduler scheduler;
    TarnellApp app(demoSetup(scheduler, clip));
    app.launch();
    AppState& state = app.state();
    ASSERT_TRUE(waitForImport(state));
    // Keyframes every 0.48 s: the points land on 0.96 and 1.92.
    app.shellModel().setInPoint(true, 1.0);
    app.shellModel().setOutPoint(false, 2.0);
    // The playhead rests on the in point and has not followed the out point to 1.92. The requested
    // 1.0 is about 2.08 keyframe steps, which lands on the second, 2 × 0.48.
    EXPECT_EQ(state.playhead(), 0.96);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();

    QFile file(AppState::autosaveURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A missing level yields an empty array instead of a crash, so the size check below catches
    // it. Each segment is itself an array with the in point first and the out point second.
    const QJsonArray segments =
        QJsonDocument::fromJson(file.readAll()).object().value("sources").toArray().at(0).toObject().value("segments").toArray();
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments.at(0).toArray().at(0).toDouble(), 0.96);
    EXPECT_EQ(segments.at(0).toArray().at(1).toDouble(), 1.92);
}

} // namespace
