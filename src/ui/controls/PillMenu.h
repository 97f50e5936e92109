#pragma once

#include "ui/controls/HoverFlag.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

// The pill of a PillMenu: the value and a chevron in a rounded outline that
// brightens, with a gold border and chevron, while the pointer is over it.
class PillButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PillButton(QWidget* parent = nullptr);

    HoverFlag& hover() { return hover_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HoverFlag hover_;
};

// One line of the inspector's settings: a title on the left and, on the
// right, a pill showing the current value; clicking the pill runs `action`
// (which opens the menu). Texts are shown as given.
class PillMenu : public QWidget {
    Q_OBJECT

public:
    PillMenu(const QString& title, const QString& value, std::function<void()> action, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QString value() const;
    void setValue(const QString& value);
    PillButton* pill() const { return pill_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePill();

    QString title_;
    std::function<void()> action_;
    PillButton* pill_;
};
