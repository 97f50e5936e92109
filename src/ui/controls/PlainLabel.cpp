/*
 * Builds labels with the text format forced to plain, and colours them through the palette.
 */
#include "ui/controls/PlainLabel.h"

#include <QLabel>

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColour(*label, colour);
    return label;
}

void setTextColour(QLabel& label, const QColor& colour)
{
    // A copy is edited, so the label's other palette roles keep their colours.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}
