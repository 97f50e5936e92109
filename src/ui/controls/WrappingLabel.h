#pragma once

#include <QLabel>

class QTextLayout;

// A plain-text label that wraps at word boundaries and, where a word is
// wider than the label (a folder path, an address), anywhere inside it, so
// a long message never widens its window. Its minimum width is a few
// characters; its height follows its width.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    // The whole text on one line (each of its own lines at full length).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines `width` wide; returns the height it takes.
    double layOut(QTextLayout& layout, double width) const;
};
