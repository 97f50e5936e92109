#pragma once

#include <QColor>

namespace colours {

// The colour at `alpha` times its own opacity: a theme colour that is
// already translucent stays proportionally fainter.
inline QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

} // namespace colours
