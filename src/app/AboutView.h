#pragma once

#include <QColor>
#include <QWidget>

// What the About window shows: the icon, the product name, the tagline, the
// version line, a hairline, two lines on what the program does and the
// rights notice, centred over a gradient from the theme's well colour at the
// top to its panel colour at the bottom. Texts and colours are read when the
// view is built.
class AboutView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{420, 340};

    explicit AboutView(QWidget* parent = nullptr);

    // "版本 1.4（27）": the version and the build number, each falling back
    // ("1.0", "1") when the build left it empty. Never looked up.
    static QString versionLine(const QString& version, const QString& build);
    // The line for this build.
    static QString versionLine();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window has no title bar to hold: it moves by its background.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor top_;
    QColor bottom_;
};
