#include "support/FrameNumbers.h"

#include "support/Fixtures.h"

#include <QColor>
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
        const int x = turnedClockwise ? image.width() / 2 : (2 * bar + 1) * image.width() / (2 * kBars);
        const int y = turnedClockwise ? (2 * bar + 1) * image.height() / (2 * kBars) : image.height() / 2;
        const int gray = qGray(image.pixel(x, y));
        if (gray > 170)
            number |= 1 << bar;
        else if (gray > 85)
            return -1;
    }
    return number;
}

QString keepForInspection(const QImage& image, const QString& stem)
{
    // The sandbox goes away with the test process; the build tree stays.
    const char* fixtures = std::getenv("VELMORA_FIXTURES");
    const std::filesystem::path folder = (fixtures != nullptr ? std::filesystem::path(fixtures).parent_path()
                                                                : std::filesystem::temp_directory_path())
        / "test-output";
    std::filesystem::create_directories(folder);
    const QString path = QString::fromStdString((folder / (stem.toStdString() + ".png")).string());
    image.save(path);
    return path;
}

} // namespace testsupport
