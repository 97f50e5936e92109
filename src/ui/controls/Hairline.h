#pragma once

#include <QWidget>

// A one-point horizontal divider in the theme's gold line colour.
class Hairline : public QWidget {
    Q_OBJECT

public:
    enum class Strength { normal, strong };

    explicit Hairline(Strength strength = Strength::normal, QWidget* parent = nullptr);

    Strength strength() const { return strength_; }
    // The colour it draws in, read from the current theme.
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Strength strength_;
};
