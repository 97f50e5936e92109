#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Plain-text labels of the settings pages, coloured at creation: the pages
// are rebuilt when the theme changes.
namespace settingstext {

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// The small quiet note under a control (9.5 points, the fourth text colour),
// wrapped to the page's width.
QLabel* note(const QString& text, QWidget* parent = nullptr);

} // namespace settingstext
