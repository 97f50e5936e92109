#pragma once

#include <QPointer>
#include <QWidget>

// The program's About window: one per process, made on first use and only
// ever hidden by closing, so it comes back where the user left it.
class AboutWindowController {
public:
    static constexpr QSize contentSize{420, 340};

    // Created on first use and never released.
    static AboutWindowController& shared();

    // Brings the window to the front and activates it, building it first
    // when there is none yet (centred on the screen).
    void show();

    // Empty until the first show.
    QPointer<QWidget> window;

private:
    static QWidget* makeWindow();
};
