#pragma once

#include "store/Theme.h"

#include <QFont>
#include <QObject>
#include <optional>

class PrefsStore;

// The chosen theme. Its palette is the one process-wide palette that the `T`
// accessors read, so anything drawn after a switch uses the new colours.
class ThemeStore : public QObject {
    Q_OBJECT

public:
    // `themeOverride` is the value of QUENBY_THEME when it is set: it wins
    // over the preference at load and is never saved.
    ThemeStore(PrefsStore& prefs, std::optional<QString> themeOverride, QObject* parent = nullptr);

    static ThemeStore& shared();

    ThemeID id() const { return id_; }
    // Rebuilds the current palette only: nothing is saved, `themeChanged`
    // is not sent.
    void setId(ThemeID id);

    // Start-up, and the reload after a full reset of the preferences.
    void load();
    // The user's pick: saves the choice and sends `themeChanged`.
    void setTheme(ThemeID theme);

    // The palette the `T` accessors read.
    static const Palette& currentPalette();

signals:
    void idWillChange();
    void idChanged();
    // After a switch by `setTheme`: windows and cached drawings restyle.
    void themeChanged();

private:
    PrefsStore& prefs_;
    std::optional<QString> themeOverride_;
    ThemeID id_ = ThemeID::warm;
};

// The current theme's colours and the interface fonts, read anew at every call.
struct T {
    static QColor bg();
    static QColor pageBg();
    static QColor panel();
    static QColor well();
    static QColor track();
    static QColor card();
    static QColor text();
    static QColor text2();
    static QColor text3();
    static QColor text4();
    static QColor gold();
    static QColor goldHi();
    static QColor goldMid();
    static QColor onGold();
    static QColor onGoldDeep();
    static QColor goldDim();
    static QColor teal();

    static QColor shadow();
    static QColor glow();
    static QColor dot();
    static QColor iconBright();
    static QColor textOnOverlay();
    static QColor textSoft();
    static QColor textSoft2();
    static QColor textWarm();
    static QColor textMuted();
    static QColor textChip();
    static QColor textOnCard();
    static QColor textCard2();
    static QColor textOnPlayer();
    static QColor rulerLabel();
    static QColor goldDeep();
    static QColor gradStart();
    static QColor gradStart2();
    static QColor gradEnd();
    static QColor danger();
    static QColor warn();
    static QColor ok();
    static QColor sliderFill();
    static QColor sliderThumb();
    static QColor zoomText();
    static QColor zoomIcon();
    static QColor zoomPressed();
    static QColor waveBaseTop();
    static QColor waveBaseBottom();
    static QColor waveBrightTop();
    static QColor waveBrightBottom();

    // Gold at the normal and at the strong hairline opacity.
    static QColor line();
    static QColor line2();
    // White at 5 % opacity, the same in every theme.
    static QColor subtleWhite();

    // The system font (general or fixed-pitch) at a size in points, where a
    // point is one logical pixel as everywhere in the layout.
    static QFont font(double sizePoints, QFont::Weight weight = QFont::Normal);
    static QFont mono(double sizePoints, QFont::Weight weight = QFont::Normal);
};
