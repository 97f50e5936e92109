#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

struct Palette;

// The four dark colour themes.
class ThemeID {
public:
    enum Case : uint8_t { warm, graphite, midnight, contrast };

    constexpr ThemeID(Case value = warm) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // Exactly "warm", "graphite", "midnight" or "contrast".
    static std::optional<ThemeID> fromRawValue(const QString& raw);
    static constexpr std::array<Case, 4> allCases{warm, graphite, midnight, contrast};

    QString rawValue() const;
    // The raw value; drawing caches use it in their keys.
    QString id() const { return rawValue(); }
    // The label of the settings window.
    QString displayName() const;
    Palette palette() const;

private:
    Case value_;
};

Q_DECLARE_METATYPE(ThemeID)

// Thirty secondary colours of a theme: overlays and chips, gradient stops,
// state colours, the zoom controls and the waveform's layers.
struct DetailPack {
    QColor shadow, glow, dot, iconBright;
    QColor textOnOverlay, textSoft, textSoft2, textWarm, textMuted, textChip, textOnCard, textCard2, textOnPlayer;
    QColor rulerLabel;
    QColor goldDeep, gradStart, gradStart2, gradEnd;
    QColor danger, warn, ok;
    QColor sliderFill, sliderThumb, zoomText, zoomIcon, zoomPressed;
    QColor waveBaseTop, waveBaseBottom, waveBrightTop, waveBrightBottom;

    bool operator==(const DetailPack&) const = default;
};

struct Palette {
    QColor bg, panel, well, track, card;
    QColor text, text2, text3, text4;
    QColor gold, goldHi, goldMid, goldDim, onGold, onGoldDeep, teal;
    double lineAlpha = 0.0;  // the normal hairline's opacity
    double line2Alpha = 0.0; // the strong hairline's opacity
    QColor pageBg;
    DetailPack detail;

    bool operator==(const Palette&) const = default;
};
