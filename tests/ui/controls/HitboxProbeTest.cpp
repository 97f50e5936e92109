#include "ui/controls/HitboxProbe.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QColor kRed(255, 0, 0);

struct HitboxVariable {
    explicit HitboxVariable(const char* value)
    {
        if (value != nullptr)
            qputenv("HITBOX", value);
        else
            qunsetenv("HITBOX");
    }
    ~HitboxVariable() { qunsetenv("HITBOX"); }
};

bool reddish(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}

TEST(HitboxProbe, DrawsNothingUnlessTheVariableIsExactlyOne)
{
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "true", "1 ", "01"}) {
        const HitboxVariable variable(value);
        QWidget view;
        EXPECT_EQ(HitboxProbe::apply(&view, kRed, "body"), nullptr) << (value ? value : "(unset)");
        EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
    }
}

// The outline and the name show over a view its child covers whole, follow
// its size, and every click and hit test still finds the child.
TEST(HitboxProbe, OutlinesAndNamesTheViewWithoutTakingItsClicks)
{
    const HitboxVariable variable("1");
    QWidget view;
    view.resize(200, 80);
    view.setStyleSheet("background: white");
    auto* cover = new QPushButton(&view);
    cover->setFlat(true);
    cover->setGeometry(view.rect());
    HitboxProbe* probe = HitboxProbe::apply(&view, kRed, "timeline body");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->name(), "timeline body");
    view.show();
    view.resize(240, 100);
    cover->setGeometry(view.rect());
    EXPECT_EQ(probe->geometry(), view.rect());
    // A child made later stays under the outline.
    auto* later = new QWidget(&view);
    later->setGeometry(150, 60, 40, 30);
    later->show();
    EXPECT_EQ(view.children().last(), probe);

    EXPECT_TRUE(probe->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(view.childAt(5, 50), cover);
    EXPECT_EQ(view.childAt(160, 70), later);

    const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The stroke lies along the inside of every edge, the middle stays clear.
    EXPECT_TRUE(reddish(picture.pixel(0, 50)));
    EXPECT_TRUE(reddish(picture.pixel(239, 50)));
    EXPECT_TRUE(reddish(picture.pixel(120, 0)));
    EXPECT_TRUE(reddish(picture.pixel(120, 99)));
    EXPECT_FALSE(reddish(picture.pixel(120, 50)));
    // The name's ink sits in the top-left corner, inside the padding.
    int ink = 0;
    for (int y = 3; y < 16; ++y)
        for (int x = 3; x < 90; ++x)
            ink += reddish(picture.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(ink, 20);
    int below = 0;
    for (int y = 30; y < 50; ++y)
        for (int x = 3; x < 90; ++x)
            below += reddish(picture.pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(below, 0);
}

} // namespace
