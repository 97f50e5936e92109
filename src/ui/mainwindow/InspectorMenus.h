#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

// What the inspector's two menus act on. The menus are built afresh at each
// click (see Inspector); every choice lands here and is written into the
// preferences at once.
class InspectorMenus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks the user for a folder; nothing when they cancel. The default
    // shows a folder chooser; tests answer themselves.
    std::function<std::optional<QString>()> chooseFolderPanel;
    // Opens the settings window on its General page. Given by the
    // application; unset, the naming settings item does nothing.
    std::function<void()> openSettingsGeneral;

    // The destination menu: "原文件同目录" (checked unless exports go to a
    // chosen folder) and "选择文件夹…", whose folder joins the recent ones.
    QMenu* buildDestinationMenu(QWidget* parent);
    // The naming menu: the four tokens (the one equal to the template in
    // force checked), a separator and "更多命名选项…".
    QMenu* buildNamingMenu(QWidget* parent);

public slots:
    void useSource();
    void chooseFolder();
    // The sender's data is the template; anything but a text changes nothing.
    void setTemplate(QAction* sender);
    void openNamingSettings();

private:
    std::optional<QString> showFolderPanel();
};
