#pragma once

#include "ui/timeline/ZoomButtonState.h"

#include <QString>
#include <QWidget>
#include <functional>

// The icon button of the timeline toolbar and the player bar: a 12-point
// symbol (or a short title) on a rounded, bordered face that lightens under
// the pointer and darkens while pressed. The action runs on a release inside
// the button; a press dragged out and released outside runs nothing.
class ZoomNSButton : public QWidget {
    Q_OBJECT

public:
    explicit ZoomNSButton(QWidget* parent = nullptr);
    ZoomNSButton(const QString& symbol, const QString& tip, std::function<void()> action,
                 QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool primary() const { return primary_; }
    void setPrimary(bool primary);
    // Its own flag rather than the widget's, so that a disabled button keeps
    // its help text and still hears the pointer leave.
    bool buttonEnabled() const { return state_.enabled; }
    void setButtonEnabled(bool enabled);

    std::function<void()> action;

    const ZoomButtonState& state() const { return state_; }
    ZoomButtonColours colours() const { return zoomButtonColours(primary_, state_); }

    QSize sizeHint() const override { return QSize(26, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle(bool changed);

    QString symbol_ = QStringLiteral("plus.magnifyingglass");
    QString title_;
    bool primary_ = false;
    bool tracking_ = false;
    ZoomButtonState state_;
};
