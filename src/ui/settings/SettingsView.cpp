#include "ui/settings/SettingsView.h"

#include "store/Loc.h"
#include "ui/settings/SettingsNav.h"
#include "ui/settings/ShortcutGate.h"

#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 720;
constexpr int kWindowHeight = 520;

} // namespace

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {}

SettingsView::~SettingsView()
{
    if (shown_)
        ShortcutGate::settingsOpen = false;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shown_ = true;
    ShortcutGate::settingsOpen = true;
    SettingsNav& nav = SettingsNav::shared();
    if (const std::optional<SettingsPage> pending = nav.pending()) {
        nav.setPage(*pending);
        nav.setPending(std::nullopt);
    }
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    shown_ = false;
    ShortcutGate::settingsOpen = false;
}

QWidget* makeSettingsWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(L(QStringLiteral("设置")));
    window->setObjectName(QStringLiteral("settingsWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsView(window));
    window->resize(kWindowWidth, kWindowHeight);
    return window;
}
