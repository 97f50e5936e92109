#pragma once

#include "store/Theme.h"

#include <QAbstractButton>

// A theme's button on the General page: a tile in the theme's own
// background with a stroke of its own accent, and its name below. The tile
// always shows its own theme; the outline of an unselected tile and the
// name take the current theme's colours.
class ThemeSwatch : public QAbstractButton {
    Q_OBJECT

public:
    ThemeSwatch(ThemeID theme, bool selected, QWidget* parent = nullptr);

    ThemeID theme() const { return theme_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeID theme_;
    bool selected_;
};
