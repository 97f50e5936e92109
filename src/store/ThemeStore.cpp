/*
 * Turns a theme id into the colours and fonts the interface draws with. A single function-local
 * palette holds the current colours; load and setTheme both go through setId, which changes the id
 * and overwrites that palette together. The colour accessors of T fetch from it at call time,
 * directly, through its detail part, or as gold with an opacity the palette supplies, while
 * subtleWhite and the fonts do not depend on the theme. Until a first switch or load, the colours
 * are those of warm.
 */
#include "store/ThemeStore.h"

#include "store/PrefsStore.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Built on first use, so the accessors work before any ThemeStore exists. setId assigns into this
// same object: a reference kept across a switch shows the new theme, a copied colour still the old
// one.
Palette& mutablePalette()
{
    static Palette palette = ThemeID(ThemeID::warm).palette();
    return palette;
}

const DetailPack& detail()
{
    return ThemeStore::currentPalette().detail;
}

QColor withAlpha(QColor color, double alpha)
{
    // Changes the by-value copy, so the palette's gold keeps its own opacity.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont sizedFont(QFontDatabase::SystemFont kind, double sizePoints, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(kind);
    // Layout sizes are logical pixels; a font's point size is converted with
    // the screen's logical resolution, so undo that conversion here.
    double logicalDpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        logicalDpi = screen->logicalDotsPerInchY();
    // At 96 dpi a size of 12 becomes 12 * 72 / 96 = 9 points, which comes out as 12 pixels again;
    // at 144 dpi it becomes 6 points, also 12 pixels. A size of zero or less keeps the system
    // font's own size, as setPointSizeF needs a positive value.
    if (sizePoints > 0 && logicalDpi > 0)
        font.setPointSizeF(sizePoints * 72.0 / logicalDpi);
    font.setWeight(weight);
    return font;
}

} // namespace

ThemeStore::ThemeStore(PrefsStore& prefs, std::optional<QString> themeOverride, QObject* parent)
    : QObject(parent), prefs_(prefs), themeOverride_(std::move(themeOverride))
{
}

ThemeStore& ThemeStore::shared()
{
    // The environment is read once, at the first call. A variable that is set but empty still
    // counts as an override.
    static ThemeStore store(PrefsStore::shared(), qEnvironmentVariableIsSet("QUENBY_THEME")
                                                      ? std::optional<QString>(qEnvironmentVariable("QUENBY_THEME"))
                                                      : std::nullopt);
    return store;
}

const Palette& ThemeStore::currentPalette()
{
    return mutablePalette();
}

void ThemeStore::setId(ThemeID id)
{
    // Sent while id() and the palette still hold the old theme; idChanged follows only once both
    // hold the new one.
    emit idWillChange();
    id_ = id;
    mutablePalette() = id.palette();
    emit idChanged();
}

void ThemeStore::load()
{
    // An override that names no theme gives warm; it does not fall back to
    // the preference.
    const QString raw = themeOverride_ ? *themeOverride_ : prefs_.prefs().theme;
    setId(ThemeID::fromRawValue(raw).value_or(ThemeID::warm));
}

void ThemeStore::setTheme(ThemeID theme)
{
    // Compared with the active id, not with the saved preference: picking the theme that an
    // override already shows saves nothing.
    if (theme == id_)
        return;
    // Must come before themeChanged, since whoever restyles on that signal reads the colours from
    // the palette replaced here.
    setId(theme);
    prefs_.update([theme](Prefs& prefs) { prefs.theme = theme.rawValue(); });
    emit themeChanged();
}

QColor T::bg() { return ThemeStore::currentPalette().bg; }
QColor T::pageBg() { return ThemeStore::currentPalette().pageBg; }
QColor T::panel() { return ThemeStore::currentPalette().panel; }
QColor T::well() { return ThemeStore::currentPalette().well; }
QColor T::track() { return ThemeStore::currentPalette().track; }
QColor T::card() { return ThemeStore::currentPalette().card; }
QColor T::text() { return ThemeStore::currentPalette().text; }
QColor T::text2() { return ThemeStore::currentPalette().text2; }
QColor T::text3() { return ThemeStore::currentPalette().text3; }
QColor T::text4() { return ThemeStore::currentPalette().text4; }
QColor T::gold() { return ThemeStore::currentPalette().gold; }
QColor T::goldHi() { return ThemeStore::currentPalette().goldHi; }
QColor T::goldMid() { return ThemeStore::currentPalette().goldMid; }
QColor T::onGold() { return ThemeStore::currentPalette().onGold; }
QColor T::onGoldDeep() { return ThemeStore::currentPalette().onGoldDeep; }
QColor T::goldDim() { return ThemeStore::currentPalette().goldDim; }
QColor T::teal() { return ThemeStore::currentPalette().teal; }

QColor T::shadow() { return detail().shadow; }
QColor T::glow() { return detail().glow; }
QColor T::dot() { return detail().dot; }
QColor T::iconBright() { return detail().iconBright; }
QColor T::textOnOverlay() { return detail().textOnOverlay; }
QColor T::textSoft() { return detail().textSoft; }
QColor T::textSoft2() { return detail().textSoft2; }
QColor T::textWarm() { return detail().textWarm; }
QColor T::textMuted() { return detail().textMuted; }
QColor T::textChip() { return detail().textChip; }
QColor T::textOnCard() { return detail().textOnCard; }
QColor T::textCard2() { return detail().textCard2; }
QColor T::textOnPlayer() { return detail().textOnPlayer; }
QColor T::rulerLabel() { return detail().rulerLabel; }
QColor T::goldDeep() { return detail().goldDeep; }
QColor T::gradStart() { return detail().gradStart; }
QColor T::gradStart2() { return detail().gradStart2; }
QColor T::gradEnd() { return detail().gradEnd; }
QColor T::danger() { return detail().danger; }
QColor T::warn() { return detail().warn; }
QColor T::ok() { return detail().ok; }
QColor T::sliderFill() { return detail().sliderFill; }
QColor T::sliderThumb() { return detail().sliderThumb; }
QColor T::zoomText() { return detail().zoomText; }
QColor T::zoomIcon() { return detail().zoomIcon; }
QColor T::zoomPressed() { return detail().zoomPressed; }
QColor T::waveBaseTop() { return detail().waveBaseTop; }
QColor T::waveBaseBottom() { return detail().waveBaseBottom; }
QColor T::waveBrightTop() { return detail().waveBrightTop; }
QColor T::waveBrightBottom() { return detail().waveBrightBottom; }

QColor T::line()
{
    const Palette& palette = ThemeStore::currentPalette();
    return withAlpha(palette.gold, palette.lineAlpha);
}

QColor T::line2()
{
    const Palette& palette = ThemeStore::currentPalette();
    return withAlpha(palette.gold, palette.line2Alpha);
}

QColor T::subtleWhite()
{
    static const QColor white = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.05f);
    return white;
}

QFont T::font(double sizePoints, QFont::Weight weight)
{
    return sizedFont(QFontDatabase::GeneralFont, sizePoints, weight);
}

QFont T::mono(double sizePoints, QFont::Weight weight)
{
    return sizedFont(QFontDatabase::FixedFont, sizePoints, weight);
}
