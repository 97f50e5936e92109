#pragma once

#include "ui/controls/HoverFlag.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>

class PrefsStore;
class QMenu;
class ThemeStore;

// The targets of the reset menu's three items.
class ResetMenuCoordinator : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Empty until the button is first pressed; the resets of the
    // preferences need it, the theme reload and the window re-layout do not.
    QPointer<PrefsStore> store;
    // Reloads the theme from the reset preferences (ThemeStore::load).
    std::function<void()> reloadTheme;
    // Gives the main window its default size and centres it.
    std::function<void()> resetMainWindowLayout;

    // The object names of the menu's items: scripts find an item by what it
    // does, whatever language its title is in.
    static inline const QString fullItemName = QStringLiteral("resetFull");
    static inline const QString layoutOnlyItemName = QStringLiteral("resetLayoutOnly");
    static inline const QString settingsOnlyItemName = QStringLiteral("resetSettingsOnly");

    // A new menu: the full reset, a separator, the layout and the settings resets.
    QMenu* makeMenu(QWidget* parent = nullptr);

public slots:
    void full();
    void layoutOnly();
    void settingsOnly();
};

// The reset bar's button: "恢复默认设置" with a chevron; a press pops the
// reset menu up at the pointer.
class ResetMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    ResetMenuButton(PrefsStore& store, ThemeStore& theme, std::function<void()> resetMainWindowLayout,
                    QWidget* parent = nullptr);

    ResetMenuCoordinator& coordinator() { return coord_; }
    HoverFlag& hover() { return hover_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Shows a menu; tests replace it to look at the menu instead.
    std::function<void(QMenu& menu)> popUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pressed();

    PrefsStore& store_;
    HoverFlag hover_;
    ResetMenuCoordinator coord_;
};
