#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// A label that shows its text exactly as given, in one font and colour. Qt
// guesses whether a label's text is rich text, so a file name or a server's
// answer could otherwise become markup. The colour is set at creation: the
// views that use it are rebuilt when the theme changes.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

// Draws the label's text in `colour` (its palette's window-text role).
void setTextColour(QLabel& label, const QColor& colour);
