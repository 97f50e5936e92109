#pragma once

#include "ui/settings/SettingsPage.h"

#include <QObject>
#include <optional>

// Which settings page is shown, and a page asked for before the window opens.
// Both fields notify on every assignment, before the value is stored.
class SettingsNav : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static SettingsNav& shared();

    SettingsPage page() const { return page_; }
    void setPage(SettingsPage value);
    // Applied, then cleared, when the settings view is next shown.
    const std::optional<SettingsPage>& pending() const { return pending_; }
    void setPending(const std::optional<SettingsPage>& value);

signals:
    void pageWillChange(SettingsPage newValue);
    void pendingWillChange(const std::optional<SettingsPage>& newValue);

private:
    SettingsPage page_ = SettingsPage::general;
    std::optional<SettingsPage> pending_;
};
