#include "app/AboutWindowController.h"

#include "app/AboutView.h"
#include "app/WindowPlacement.h"
#include "app/WindowStyle.h"

#include <QBoxLayout>
#include <QShortcut>

AboutWindowController& AboutWindowController::shared()
{
    static AboutWindowController* controller = new AboutWindowController; // lives for the process
    return *controller;
}

QWidget* AboutWindowController::makeWindow()
{
    // Title and close button only: no minimise or maximise control, and a
    // fixed size, so it cannot be resized either.
    auto* about = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                           | Qt::WindowCloseButtonHint);
    about->setObjectName(QStringLiteral("aboutWindow"));
    about->setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = windowstyle::themePalette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.11f, 0.09f, 0.071f, 1.0f));
    about->setPalette(palette);
    about->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(about);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AboutView(about));
    about->setFixedSize(contentSize);
    // Esc and Ctrl+W close it, as every small window of this desktop does.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, about);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, about, &QWidget::close);
    }
    windowplacement::centreWindowOnScreen(about);
    return about;
}

void AboutWindowController::show()
{
    if (window == nullptr)
        window = makeWindow();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
