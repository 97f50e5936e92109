/*
 * Helpers for tests that check what a widget paints: one draws it into an image, others work out
 * and compare the expected colours, and one keeps the image on disk on request.
 */
#include "support/WidgetPicture.h"

#include <cstdlib>

#include <QDir>
#include <QWidget>

namespace testsupport {

QImage renderOnBlack(QWidget& widget, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // DrawChildren without DrawWindowBackground leaves the widget's own background out, so
    // unpainted pixels stay black.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void keepPicture(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QColor over(const QColor& top, const QColor& bottom)
{
    // White at alpha 0.5 over black gives 0.5 in each channel; the result is opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

bool colourNear(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace testsupport
