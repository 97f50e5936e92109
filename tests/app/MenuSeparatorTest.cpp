// Menu separators must show on the dark menus of every theme: a menu is
// rendered to an image and the separator's line is probed against the menu
// background beside it.
#include "app/WindowStyle.h"
#include "store/ThemeStore.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(MenuSeparator, StandsOutFromTheMenuInEveryTheme)
{
    const ThemeID before = ThemeStore::shared().id();
    const std::unique_ptr<QStyle> style(windowstyle::makeStyle());
    for (const ThemeID::Case theme : ThemeID::allCases) {
        ThemeStore::shared().setId(theme);
        QMenu menu;
        menu.setStyle(style.get());
        menu.setPalette(windowstyle::themePalette());
        menu.addAction(QStringLiteral("打开项目…"));
        QAction* separator = menu.addSeparator();
        menu.addAction(QStringLiteral("立即保存"));
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        if (const char* keep = std::getenv("VELMORA_KEEP_MENU_IMAGES"))
            image.save(QString::fromUtf8(keep) + QLatin1Char('/') + ThemeID(theme).rawValue() + ".png");

        const QRect area = menu.actionGeometry(separator);
        ASSERT_FALSE(area.isEmpty());
        const int x = area.center().x();
        const QColor background = image.pixelColor(x, area.top());
        int strongest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            strongest = std::max(strongest, channelDistance(image.pixelColor(x, y), background));
        // A hairline needs a clear step from its background to be seen.
        EXPECT_GE(strongest, 40) << ThemeID(theme).rawValue().toStdString();
    }
    ThemeStore::shared().setId(before);
}

} // namespace
