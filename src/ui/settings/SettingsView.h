#pragma once

#include <QWidget>

// The root view of the settings window. While it is shown the shortcut gate
// is raised; a page asked for through SettingsNav before it opened is shown
// when it appears. The pages themselves fill it later.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(QWidget* parent = nullptr);
    // A view destroyed while shown is removed too.
    ~SettingsView() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool shown_ = false;
};

// The settings window: a plain top-level window titled L("设置") holding one
// SettingsView. The title matters: the layout reset leaves this window alone.
QWidget* makeSettingsWindow();
