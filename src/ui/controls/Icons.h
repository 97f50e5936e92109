#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The program's small symbol set, named after the symbols the interface
// asks for ("scissors", "play.fill", "chevron.down", ...). Every symbol is
// one row of the table in Icons.cpp: SVG shapes on a 24 × 24 grid in one
// colour, tinted when drawn. Adding a symbol is adding a row.
namespace icons {

// Whether the table has a symbol of that name.
bool has(const QString& name);
QStringList names();

// The side in points of a symbol shown beside text of that font size.
double sideForFont(double fontPoints);

// Draws the symbol centred in `rect`, as large as the rect's shorter side,
// in `colour` (its alpha included). An unknown name draws nothing.
void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);

// The symbol as a square picture of `sidePoints` at the given pixel ratio;
// a null pixmap for an unknown name.
QPixmap pixmap(const QString& name, double sidePoints, const QColor& colour, qreal devicePixelRatio = 1.0);

} // namespace icons
