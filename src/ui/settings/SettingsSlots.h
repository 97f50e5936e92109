#pragma once

#include "ui/settings/ProjectBackup.h"

#include <functional>
#include <optional>

class QWidget;

// Parts of the settings window that are built outside this folder. The
// application fills these before the window is first made; the window calls
// each factory whenever it builds the page (again after a theme or language
// switch), with the window's root view as `owner`. The returned widget is
// placed in the page and deleted with it, so anything that must outlive a
// rebuild (a form being typed) belongs to an object parented to `owner`.
// An empty factory leaves its place empty.
struct SettingsSlots {
    using Factory = std::function<QWidget*(QWidget* owner)>;

    // The General page's last section, below the project section.
    Factory updateSection;
    // The whole Feedback page.
    Factory feedbackPage;
    // Gives the main window its default size and centres it: the reset
    // menu's full and layout resets call it.
    std::function<void()> resetMainWindowLayout;
    // The project the Data page backs up; unset, the autosave file.
    std::optional<projectbackup::Source> project;

    static SettingsSlots& shared();
};
