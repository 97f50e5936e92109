#pragma once

#include <QPointer>
#include <QWidget>

class ShellModel;

// The main window's content. Until the window's own regions fill it, it is a
// plain area in the theme's background that takes dropped files and folders
// into the import. Its minimum size is the main window's minimum content size.
class ContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumContentSize{1120, 700};

    explicit ContentView(ShellModel* model, QWidget* parent = nullptr);

    QSize sizeHint() const override { return minimumContentSize; }

signals:
    // Each time the content is shown.
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPointer<ShellModel> model_;
};
