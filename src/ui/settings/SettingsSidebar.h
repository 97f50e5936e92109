#pragma once

#include "ui/settings/SettingsPage.h"

#include <QAbstractButton>
#include <QWidget>

class SettingsNav;

// One page button of the settings sidebar: the page's symbol and title,
// on the gold gradient when it is the page shown.
class SettingsSidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SettingsSidebarRow(SettingsPage page, bool selected, QWidget* parent = nullptr);

    SettingsPage page() const { return page_; }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsPage page_;
    bool selected_;
};

// The settings window's left column: its title and one row per page; a
// row's click selects its page through the navigation.
class SettingsSidebar : public QWidget {
    Q_OBJECT

public:
    SettingsSidebar(SettingsNav& nav, QWidget* parent = nullptr);

    QList<SettingsSidebarRow*> rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SettingsSidebarRow*> rows_;
};
