#pragma once

#include "RecordingShellModel.h"
#include "app/ContentView.h"
#include "app/TarnellApp.h"
#include "ui/settings/ShortcutGate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A focusable widget in the content that notes the keys that reach it.
class KeySink : public QWidget {
public:
    explicit KeySink(QWidget* parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(10, 10, 50, 50);
    }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The test tool presses the modifier keys themselves as well.
        const int key = event->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys.append(key);
        event->accept();
    }
};

// The real application object with a recording model, launched on a manual
// clock, its main window shown and active.
class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShortcutGate::settingsOpen = false;
        TarnellApp::Setup setup;
        setup.scheduler = &scheduler;
        setup.environment = environment;
        setup.model = &model;
        app = std::make_unique<TarnellApp>(setup);
        app->appDelegate().firstLaunch = false;
        app->launch();
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        scheduler.advance(1);
        model.take();
    }

    void TearDown() override { ShortcutGate::settingsOpen = false; }

    QMainWindow* window() const { return app->mainWindow(); }
    QWindow* handle() const { return window()->windowHandle(); }

    // Types one key at the main window, as the windowing system delivers it.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(handle(), key, modifiers);
    }

    RecordingShellModel model;
    ManualScheduler scheduler;
    QProcessEnvironment environment;
    std::unique_ptr<TarnellApp> app;
};
