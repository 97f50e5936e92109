/*
 * Replaces QLabel's measuring and painting with its own line layout. sizeHint(), heightForWidth()
 * and paintEvent() go through layOut(), each with a fresh layout, so the height reported for a
 * width matches the lines painted at it.
 */
#include "ui/controls/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

constexpr double kUnlimitedWidth = 1e6;
constexpr int kMinimumCharacters = 4;

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double WrappingLabel::layOut(QTextLayout& layout, double width) const
{
    QString shown = text();
    // A line feed in the text is a line break of its own.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    // Each line needs its width before its height is known and before the next line can start
    // where it ended.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QSize WrappingLabel::sizeHint() const
{
    QTextLayout layout;
    // At this width, in practice, only line separators break the text, so the widest line gives
    // the width of the hint.
    const double height = layOut(layout, kUnlimitedWidth);
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize WrappingLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(kMinimumCharacters * metrics.averageCharWidth(), metrics.height());
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    return int(std::ceil(layOut(layout, std::max(width, 1))));
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QTextLayout layout;
    const double textHeight = layOut(layout, std::max(width(), 1));
    // Placed as a label places its text: centred in its height by default.
    double top = 0;
    // Text 30 high in a label 50 high starts at 10. Text taller than the label starts at 0, so its
    // first lines stay visible and the end is cut off.
    if (alignment() & Qt::AlignVCenter)
        top = std::max(0.0, (height() - textHeight) / 2);
    else if (alignment() & Qt::AlignBottom)
        top = std::max(0.0, height() - textHeight);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(0, top));
}
