/*
 * Draws symbols by name and judges them by their pixels: coverage counts the solid ones and notes
 * whether they have the colour asked for. One test walks the whole table, another asks for a fixed
 * list of names, and the rest cover an unknown name and a denser screen.
 */
#include "ui/controls/Icons.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Opaque pixels of the picture, and whether all of them carry the colour.
struct Coverage {
    int opaque = 0;
    // Stays true for a picture with no solid pixel, so it means something only together with the
    // count.
    bool onlyColour = true;
};

Coverage coverage(const QPixmap& picture, const QColor& colour)
{
    Coverage result;
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Soft edges are left out. Colours of partly transparent pixels can be rounded when
            // alpha is multiplied in and out, hence also the two steps allowed in each channel.
            if (pixel.alpha() < 160)
                continue;
            ++result.opaque;
            if (std::abs(pixel.red() - colour.red()) > 2 || std::abs(pixel.green() - colour.green()) > 2 ||
                std::abs(pixel.blue() - colour.blue()) > 2)
                result.onlyColour = false;
        }
    return result;
}

TEST(Icons, EverySymbolOfTheTableDrawsInTheColourAskedFor)
{
    const QColor gold(0xd9, 0xb4, 0x6a);
    const QStringList names = icons::names();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        EXPECT_TRUE(icons::has(name));
        const QPixmap picture = icons::pixmap(name, 24, gold);
        ASSERT_EQ(picture.size(), QSize(24, 24)) << name.toStdString();
        const Coverage drawn = coverage(picture, gold);
        // Out of 576 pixels; this catches a symbol that is in the table but draws nothing or next
        // to nothing.
        EXPECT_GT(drawn.opaque, 12) << name.toStdString();
        EXPECT_TRUE(drawn.onlyColour) << name.toStdString();
    }
}

TEST(Icons, TheSymbolsTheWindowNamesAreThere)
{
    // The walk over the table can't notice a symbol missing from it, so these are asked for by
    // name.
    for (const char* name : {"scissors", "chevron.down", "plus", "arrow.down.to.line", "checkmark.seal",
                             "text.line.first.and.arrowtriangle.forward", "film", "play.fill", "pause.fill",
                             "stop.fill", "backward.end.fill", "forward.end.fill", "backward.frame.fill",
                             "forward.frame.fill", "camera", "speaker.wave.2.fill", "speaker.slash.fill",
                             "arrow.up.left.and.arrow.down.right"})
        EXPECT_TRUE(icons::has(QString::fromLatin1(name))) << name;
}

TEST(Icons, AnUnknownNameDrawsNothing)
{
    EXPECT_FALSE(icons::has(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(icons::pixmap(QStringLiteral("no.such.symbol"), 24, Qt::white).isNull());
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icons::paint(painter, QStringLiteral("no.such.symbol"), QRectF(0, 0, 24, 24), Qt::white);
    // Painting has to be finished before the image is read.
    painter.end();
    EXPECT_EQ(coverage(QPixmap::fromImage(image), Qt::white).opaque, 0);
}

TEST(Icons, APixmapForAHighDensityScreenHasTheDevicePixels)
{
    const QPixmap sharp = icons::pixmap(QStringLiteral("scissors"), 14, Qt::white, 2.0);
    // 14 points at ratio 2.0 make 28 pixels a side; size() counts pixels, not points.
    EXPECT_EQ(sharp.size(), QSize(28, 28));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

} // namespace
