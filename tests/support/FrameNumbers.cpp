/*
 * Reads frame numbers out of pictures, measures how far two pictures differ and saves pictures to
 * look at.
 */
#include "support/FrameNumbers.h"

#include "support/Fixtures.h"

#include <QColor>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

int frameNumberOf(const QImage& image, bool turnedClockwise)
{
    if (image.isNull())
        return -1;
    constexpr int kBars = 10;
    int number = 0;
    for (int bar = 0; bar < kBars; ++bar) {
        // Samples the middle of each bar: at a width of 320, bar 0 is read at x = 16 and bar 9 at
        // x = 304.
        const int x = turnedClockwise ? image.width() / 2 : (2 * bar + 1) * image.width() / (2 * kBars);
        const int y = turnedClockwise ? (2 * bar + 1) * image.height() / (2 * kBars) : image.height() / 2;
        const int gray = qGray(image.pixel(x, y));
        // Grays of 86 to 170 are too unclear to call and reject the whole picture. With only bars
        // 0 and 2 white the number is 1 + 4 = 5.
        if (gray > 170)
            number |= 1 << bar;
        else if (gray > 85)
            return -1;
    }
    return number;
}

double meanDifference(const QImage& shown, const QImage& expected)
{
    // RGB32 stores each pixel as one QRgb, which the row casts below rely on.
    const QImage x = shown.convertToFormat(QImage::Format_RGB32);
    QImage y = expected.convertToFormat(QImage::Format_RGB32);
    if (y.size() != x.size())
        y = y.scaled(x.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // 255 is the largest possible difference, so a missing picture never passes as a close match.
    if (x.isNull() || y.isNull())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            sum += std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column]))
                + std::abs(qBlue(p[column]) - qBlue(q[column]));
    }
    // Averages over three channels per pixel: red alone off by 30 everywhere gives 10.
    return sum / (3.0 * x.width() * x.height());
}

QString keepForInspection(const QImage& image, const QString& stem)
{
    // The sandbox goes away with the test process; the build tree stays.
    const char* fixtures = std::getenv("VELMORA_FIXTURES");
    // Beside the fixtures: /build/fixtures leads to /build/test-output. A repeated stem overwrites
    // the earlier picture.
    const std::filesystem::path folder = (fixtures != nullptr ? std::filesystem::path(fixtures).parent_path()
                                                                : std::filesystem::temp_directory_path())
        / "test-output";
    std::filesystem::create_directories(folder);
    const QString path = QString::fromStdString((folder / (stem.toStdString() + ".png")).string());
    image.save(path);
    return path;
}

} // namespace testsupport
