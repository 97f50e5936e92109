#pragma once

#include "ui/controls/QueuedRefresh.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsStores.h"

#include <QWidget>

class QScrollArea;
class SettingsSidebar;
class TemplateModel;

// The root view of the settings window: the page sidebar, the page's title,
// the page in a scrolling area and the reset bar. It follows the
// navigation's page, and is rebuilt whole when the page, the theme or the
// interface language changes; preference changes redraw the page's
// controls in place, so typing in a field keeps its focus.
//
// While it is shown the shortcut gate is raised. Each time it is shown, a
// pending page request is applied (and cleared), then a QUENBY_SETTINGSPAGE
// naming a page exactly.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 720;
    static constexpr int height = 540;

    explicit SettingsView(QWidget* parent = nullptr);
    SettingsView(const SettingsStores& stores, QWidget* parent = nullptr);
    // A view destroyed while shown lowers the gate.
    ~SettingsView() override;

    const SettingsStores& stores() const { return stores_; }
    TemplateModel& templateModel() { return *tpl_; }

    // A naming chip was pressed: removes the token when it is active, else
    // appends it, and stores the result.
    void toggleToken(bool active, const QString& token);

    // What is built now (tests and probes look at it).
    SettingsPage shownPage() const { return shownPage_; }
    SettingsSidebar* sidebar() const { return sidebar_; }
    QWidget* pageWidget() const { return page_; }
    QWidget* headerTitle() const { return headerTitle_; }
    QScrollArea* pageArea() const { return area_; }
    // Builds at once what a change asked for (normally on the next turn of
    // the event loop).
    void rebuildNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* buildPage(SettingsPage page, QWidget* parent);

    SettingsStores stores_;
    TemplateModel* tpl_;
    QueuedRefresh refresh_;
    bool shown_ = false;
    SettingsPage shownPage_ = SettingsPage::general;
    QWidget* content_ = nullptr;
    SettingsSidebar* sidebar_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* headerTitle_ = nullptr;
    QScrollArea* area_ = nullptr;
};

// The settings window: a fixed-size top-level window titled L("设置")
// holding one SettingsView; Esc (when no pop-up is open) and Ctrl+W close
// it. The title matters:
// the layout reset leaves this window alone.
QWidget* makeSettingsWindow();
