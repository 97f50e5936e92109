/*
 * Builds a settings view over stores that no other test shares, so a test can drive it without
 * touching the user's preferences or starting a process. The constructor prepares the stores,
 * show() creates the view over them, and settle() must follow a change before its rebuilt widgets
 * are read. Until show() has run, view is null and find() may not be called.
 */
#pragma once

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "system/Clock.h"
#include "system/UserDefaults.h"
#include "ui/settings/SettingsNav.h"
#include "ui/settings/SettingsStores.h"
#include "ui/settings/SettingsView.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

// A settings view over private stores: preferences in a temporary folder, a
// language service whose relaunch only counts, and the view shown.
struct SettingsRig {
    // Members are destroyed in reverse order: the view goes before the stores it points to, and
    // the folder goes last.
    QTemporaryDir folder;
    UserDefaults standard{QStringLiteral("velmora"), folder.path()};
    UserDefaults legacy{QStringLiteral("tarnell"), folder.path()};
    PrefsStore prefs{standard, legacy, std::nullopt};
    ManualClock clock{100.0};
    std::vector<std::function<void()>> tasks;
    int launches = 0;
    int quits = 0;
    std::unique_ptr<Loc> loc;
    ThemeStore theme{prefs, std::nullopt};
    SettingsNav nav;
    std::unique_ptr<SettingsView> view;

    SettingsRig()
    {
        Loc::Platform platform;
        platform.clock = &clock;
        // The delay is dropped; a task waits here until runTasks().
        platform.runLater = [this](double, std::function<void()> task) { tasks.push_back(std::move(task)); };
        platform.startNewInstance = [this] {
            ++launches;
            return true;
        };
        platform.quit = [this] { ++quits; };
        platform.systemLanguages = [] { return QStringList{QStringLiteral("zh-Hans")}; };
        loc = std::make_unique<Loc>(prefs, standard, platform);
        theme.setId(ThemeID::warm);
    }

    void show()
    {
        view = std::make_unique<SettingsView>(SettingsStores{&prefs, loc.get(), &theme, &nav});
        view->show();
        settle();
    }

    // Lets queued rebuilds and deletions run.
    static void settle()
    {
        QCoreApplication::processEvents();
        // processEvents() leaves deletions posted outside an event loop in the queue, so they are
        // sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void runTasks()
    {
        while (!tasks.empty()) {
            // Taken out before it is called, since a task may append to the vector; such tasks run
            // too.
            auto task = std::move(tasks.front());
            tasks.erase(tasks.begin());
            task();
        }
    }

    template <typename W>
    W* find(const QString& name = {}) const
    {
        return view->findChild<W*>(name);
    }
};
