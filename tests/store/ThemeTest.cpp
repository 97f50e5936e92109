/*
 * Checks how a theme is chosen, saved, signalled and turned into the colours and fonts that T
 * hands out. The store tests build a DefaultsFolder, a PrefsStore on it and a ThemeStore on that,
 * in this order, because each refers to the one before. T and currentPalette() are read without
 * naming a store, so the palette is shared by the whole process, and a test that reads colours
 * first loads or sets a theme.
 */
#include "StoreTestSupport.h"
#include "store/ThemeStore.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// HexRgb leaves the alpha out, so translucent colours need a separate alpha check. QColor writes
// lower-case digits, hence toUpper() to match the tables.
QString hex(const QColor& color)
{
    return color.name(QColor::HexRgb).toUpper();
}

} // namespace

TEST(Theme, LoadTakesTheOverrideElseThePreference)
{
    struct Case {
        const char* name;
        QString preference;
        // No value means no override. An unknown name still counts as one: "neon" gives warm and
        // does not fall back to the graphite preference.
        std::optional<QString> override;
        ThemeID expected;
    };
    // "Midnight" with a capital is unknown, as names are matched by exact case.
    const Case cases[] = {
        {"preference", "graphite", std::nullopt, ThemeID::graphite},
        {"override wins", "graphite", QStringLiteral("midnight"), ThemeID::midnight},
        {"unknown override gives warm", "graphite", QStringLiteral("neon"), ThemeID::warm},
        {"empty preference", "", std::nullopt, ThemeID::warm},
        {"unknown preference", "Midnight", std::nullopt, ThemeID::warm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsFolder defaults;
        auto prefs = defaults.makeStore();
        prefs->update([&](Prefs& p) { p.theme = c.preference; });
        // Taken after the update above, which may write by itself, so that the later comparison
        // sees only writes made while loading.
        const int writes = defaults.standard->writeCount();
        ThemeStore store(*prefs, c.override);
        // The spies are attached before load() so that they catch what it emits.
        QSignalSpy idChanged(&store, &ThemeStore::idChanged);
        QSignalSpy themeChanged(&store, &ThemeStore::themeChanged);
        store.load();
        EXPECT_EQ(store.id(), c.expected);
        EXPECT_EQ(ThemeStore::currentPalette(), c.expected.palette());
        // The override must not leak into the saved preference: with graphite saved and midnight
        // forced, graphite stays.
        EXPECT_EQ(prefs->prefs().theme, c.preference);
        EXPECT_EQ(defaults.standard->writeCount(), writes);
        // Loading announces the id once, also where the result is warm, but leaves themeChanged to
        // setTheme().
        EXPECT_EQ(idChanged.count(), 1);
        EXPECT_EQ(themeChanged.count(), 0);
    }
}

TEST(Theme, SetThemeSavesAndSignalsOnlyAChange)
{
    DefaultsFolder defaults;
    auto prefs = defaults.makeStore();
    ThemeStore store(*prefs, std::nullopt);
    store.load();
    QSignalSpy themeChanged(&store, &ThemeStore::themeChanged);

    // A fresh folder loads warm, so this sets the theme already in use and must neither signal nor
    // write.
    store.setTheme(ThemeID::warm);
    EXPECT_EQ(themeChanged.count(), 0);
    EXPECT_EQ(defaults.standard->writeCount(), 0);

    store.setTheme(ThemeID::contrast);
    EXPECT_EQ(themeChanged.count(), 1);
    // storedPrefs() opens the defaults anew, so this shows that the choice reached the file and
    // not just the store's memory.
    EXPECT_EQ(defaults.storedPrefs()->theme, QStringLiteral("contrast"));
    EXPECT_EQ(hex(T::bg()), QStringLiteral("#000000"));
    EXPECT_EQ(hex(T::line()), QStringLiteral("#FFC24A"));
    // QColor keeps alpha in 16 bits, so 0.30 comes back slightly off; the tolerance is wider than
    // one step of about 0.000015.
    EXPECT_NEAR(T::line().alphaF(), 0.30f, 1e-4);

    // Assigning the id rebuilds the palette only.
    const int writes = defaults.standard->writeCount();
    store.setId(ThemeID::warm);
    // Still the one signal from setTheme() above.
    EXPECT_EQ(themeChanged.count(), 1);
    EXPECT_EQ(defaults.standard->writeCount(), writes);
    EXPECT_EQ(hex(T::line2()), QStringLiteral("#E8B473"));
    EXPECT_NEAR(T::line2().alphaF(), 0.32f, 1e-4);
}

TEST(Theme, AccessorsReadTheCurrentPalette)
{
    struct Case {
        ThemeID theme;
        const char* bg;
        const char* card;
        const char* text3;
        const char* gold;
        const char* teal;
        const char* textOnCard;
        const char* danger;
        const char* waveBrightBottom;
        float lineAlpha;
    };
    const Case cases[] = {
        {ThemeID::warm, "#120E0B", "#2A231D", "#AA987D", "#E8B473", "#5FDCC0", "#F5EEE2", "#E0705F", "#8C6A46", 0.20f},
        {ThemeID::graphite, "#141414", "#1D1D1D", "#9A9A9A", "#BFBFBF", "#6FD3C4", "#EDEDED", "#D96A5F", "#9E9E9E", 0.16f},
        {ThemeID::midnight, "#0E1420", "#17202E", "#93A2B5", "#7FB0FF", "#67E0D0", "#E9EFF7", "#FF7A6B", "#5E90E0", 0.18f},
        {ThemeID::contrast, "#000000", "#141414", "#B8B8B8", "#FFC24A", "#5FFFD0", "#FFFFFF", "#FF5D4A", "#E0A63C", 0.30f},
    };
    DefaultsFolder defaults;
    auto prefs = defaults.makeStore();
    // This store is never loaded: setId() alone has to bring the palette up to date.
    ThemeStore store(*prefs, std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme.rawValue().toStdString());
        store.setId(c.theme);
        EXPECT_EQ(hex(T::bg()), c.bg);
        // The page background follows the plain background in all four themes.
        EXPECT_EQ(hex(T::pageBg()), c.bg);
        EXPECT_EQ(hex(T::card()), c.card);
        EXPECT_EQ(hex(T::text3()), c.text3);
        EXPECT_EQ(hex(T::gold()), c.gold);
        EXPECT_EQ(hex(T::teal()), c.teal);
        EXPECT_EQ(hex(T::textOnCard()), c.textOnCard);
        EXPECT_EQ(hex(T::danger()), c.danger);
        EXPECT_EQ(hex(T::waveBrightBottom()), c.waveBrightBottom);
        // Lines are the theme's gold made translucent, so the colour is compared with gold and the
        // alpha with its own column.
        EXPECT_EQ(hex(T::line()), c.gold);
        EXPECT_NEAR(T::line().alphaF(), c.lineAlpha, 1e-4);
        EXPECT_EQ(T::bg().spec(), QColor::Rgb);
        EXPECT_NEAR(T::bg().alphaF(), 1.0f, 1e-4);
        EXPECT_NEAR(T::subtleWhite().alphaF(), 0.05f, 1e-4);
        EXPECT_EQ(hex(T::subtleWhite()), QStringLiteral("#FFFFFF"));
    }
}

TEST(Theme, IdsNamesAndPalettes)
{
    QStringList raw;
    QStringList labels;
    for (ThemeID theme : ThemeID::allCases) {
        raw << theme.id();
        labels << theme.displayName();
        EXPECT_EQ(ThemeID::fromRawValue(theme.rawValue()), theme);
    }
    // These strings are what the preferences hold. Changing one would make a saved choice unknown,
    // and an unknown choice loads as warm.
    EXPECT_EQ(raw, (QStringList{"warm", "graphite", "midnight", "contrast"}));
    EXPECT_EQ(labels, (QStringList{"暖黑", "石墨", "冷夜", "高对比"}));
    EXPECT_FALSE(ThemeID::fromRawValue("WARM").has_value());
    EXPECT_NE(ThemeID(ThemeID::warm).palette(), ThemeID(ThemeID::graphite).palette());
    EXPECT_EQ(ThemeID(ThemeID::midnight).palette(), ThemeID(ThemeID::midnight).palette());
}

TEST(Theme, FontsAreSizedInLogicalPixels)
{
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    const QFont regular = T::font(13);
    // A point is 1/72 inch, so points * dpi / 72 gives pixels: at 96 dpi a 13 pixel font is 9.75
    // points.
    EXPECT_NEAR(regular.pointSizeF() * dpi / 72.0, 13.0, 0.01);
    EXPECT_EQ(regular.weight(), QFont::Normal);
    const QFont mono = T::mono(9.5, QFont::DemiBold);
    EXPECT_NEAR(mono.pointSizeF() * dpi / 72.0, 9.5, 0.01);
    EXPECT_EQ(mono.weight(), QFont::DemiBold);
    EXPECT_EQ(mono.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

TEST(Theme, SharedStoreHonoursTheEnvironment)
{
    // Set before shared() is called here, so that the store can find it when it loads.
    qputenv("QUENBY_THEME", "midnight");
    ThemeStore::shared().load();
    EXPECT_EQ(ThemeStore::shared().id(), ThemeID::midnight);
    // As with an explicit override, the saved preference keeps its own value.
    EXPECT_EQ(PrefsStore::shared().prefs().theme, QStringLiteral("warm"));
    // Later tests in the same process would otherwise inherit the override.
    qunsetenv("QUENBY_THEME");
}
