#pragma once

#include <QString>

class QLabel;
class QWidget;

// The settings pages' own kinds of plain text.
namespace settingstext {

// The small quiet note under a control (9.5 points, the fourth text colour),
// wrapped to the page's width.
QLabel* note(const QString& text, QWidget* parent = nullptr);

} // namespace settingstext
