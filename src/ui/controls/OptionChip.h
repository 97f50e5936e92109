#pragma once

#include <QAbstractButton>
#include <QColor>

// The settings window's selectable chip: the title on a rounded rectangle,
// filled with the gold gradient and light text when selected, else a faint
// ground with a line border. Its width follows the text. Pressing it only
// emits `clicked`; whether it is selected is the owner's to say.
class OptionChip : public QAbstractButton {
    Q_OBJECT

public:
    // Text colours and weight. The default is the option chips' look; the
    // naming chips use deeper text on gold, quieter text off it and a medium
    // weight when selected.
    struct Look {
        QColor (*selectedText)();
        QColor (*normalText)();
        bool mediumWhenSelected = false;
        double unselectedFillAlpha = 0.04;
    };
    static Look optionLook();

    OptionChip(const QString& title, double fontSize, double horizontalPadding, double height,
               QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setLook(const Look& look);
    double fontSize() const { return fontSize_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    double fontSize_;
    double padding_;
    double height_;
    bool selected_ = false;
    Look look_;
};
