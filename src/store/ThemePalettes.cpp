// The colours of the four themes: data, one column per theme.
#include "store/Theme.h"

namespace {

// These values index every row below and must keep the order of ThemeID::Case, because palette()
// casts the case straight to a column. Reordering either enum alone would give themes each other's
// colours.
enum Column { kWarm, kGraphite, kMidnight, kContrast };
using Row = std::array<uint32_t, 4>;

// The number reads as 0xRRGGBB: 0xE8B473 gives red 232, green 180 and blue 115.
QColor rgb(uint32_t hex)
{
    // sRGB at full opacity.
    return QColor::fromRgb(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
                           static_cast<int>(hex & 0xFF));
}

// Main colours, in the order of Palette's fields.
constexpr Row kBg{0x120E0B, 0x141414, 0x0E1420, 0x000000};
// The panel, track and page background rows repeat the values of kBg in all four columns. They are
// separate rows, so a new background has to be entered in each of them to keep the surfaces alike.
constexpr Row kPanel{0x120E0B, 0x141414, 0x0E1420, 0x000000};
constexpr Row kWell{0x0B0805, 0x0A0A0A, 0x070B12, 0x000000};
constexpr Row kTrack{0x120E0B, 0x141414, 0x0E1420, 0x000000};
// Lighter than the background in each theme, which is what sets a card off from it.
constexpr Row kCard{0x2A231D, 0x1D1D1D, 0x17202E, 0x141414};
// The four text rows get darker step by step, from text to text4, in each column.
constexpr Row kText{0xF6EBDC, 0xEDEDED, 0xE9EFF7, 0xFFFFFF};
constexpr Row kText2{0xD9C8B0, 0xC4C4C4, 0xC3CEDC, 0xE2E2E2};
constexpr Row kText3{0xAA987D, 0x9A9A9A, 0x93A2B5, 0xB8B8B8};
constexpr Row kText4{0x8B7B65, 0x7C7C7C, 0x7A8798, 0x9A9A9A};
// The name fits only some columns: graphite has a neutral grey here and midnight a blue. In each
// theme goldHi is lighter than this row, while goldMid and then goldDim are darker.
constexpr Row kGold{0xE8B473, 0xBFBFBF, 0x7FB0FF, 0xFFC24A};
constexpr Row kGoldHi{0xF8E7CB, 0xECECEC, 0xCBDFFF, 0xFFE7B8};
constexpr Row kGoldMid{0xDCA96A, 0x9E9E9E, 0x5E90E0, 0xE0A63C};
constexpr Row kGoldDim{0x8A6B45, 0x6E6E6E, 0x3D5E93, 0x9A7328};
// Nearly black in each theme, to stay readable on the light gold rows; onGoldDeep is darker still.
constexpr Row kOnGold{0x241A0D, 0x1A1A1A, 0x0B1424, 0x1A1200};
constexpr Row kOnGoldDeep{0x1E1509, 0x111111, 0x070D18, 0x0D0900};
constexpr Row kTeal{0x5FDCC0, 0x6FD3C4, 0x67E0D0, 0x5FFFD0};
// Opacities from 0 to 1, not colours, hence the separate array type. In each column the strong
// line is more opaque than the normal one, and contrast has the highest of both.
constexpr std::array<double, 4> kLineAlpha{0.20, 0.16, 0.18, 0.30};
constexpr std::array<double, 4> kLine2Alpha{0.32, 0.24, 0.28, 0.42};
constexpr Row kPageBg{0x120E0B, 0x141414, 0x0E1420, 0x000000};

// Detail colours, in the order of DetailPack's fields.
constexpr Row kShadow{0x080503, 0x000000, 0x03060C, 0x000000};
constexpr Row kGlow{0xFFEEDA, 0xFFFFFF, 0xBFD4FF, 0xFFD98A};
constexpr Row kDot{0xFFF4E2, 0xF2F2F2, 0xD6E6FF, 0xFFFFFF};
constexpr Row kIconBright{0xFFF9EF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
constexpr Row kTextOnOverlay{0xF7EFE2, 0xEDEDED, 0xD8E4F5, 0xFFFFFF};
constexpr Row kTextSoft{0xCCBFA7, 0xBEBEBE, 0xAFC2D8, 0xD6D6D6};
constexpr Row kTextSoft2{0xE8D5B8, 0xD4D4D4, 0xC6D6EA, 0xEDEDED};
constexpr Row kTextWarm{0xEDD3AF, 0xCACACA, 0xB9CBE2, 0xF2E6CC};
constexpr Row kTextMuted{0xA09179, 0xA2A2A2, 0x8E9DB2, 0xB0B0B0};
constexpr Row kTextChip{0xF5DFC2, 0xE4E4E4, 0xD6E6FF, 0xFFE7B8};
constexpr Row kTextOnCard{0xF5EEE2, 0xEDEDED, 0xE9EFF7, 0xFFFFFF};
constexpr Row kTextCard2{0xF6E7CD, 0xDCDCDC, 0xD9E5F5, 0xF2E6CC};
constexpr Row kTextOnPlayer{0xF8F1E7, 0xF0F0F0, 0xEAF1FB, 0xFFFFFF};
constexpr Row kRulerLabel{0x91877A, 0x8A8A8A, 0x7E8CA0, 0x9C9C9C};
// Equal to kGoldDim for midnight and contrast, but a colour of its own for warm and graphite.
constexpr Row kGoldDeep{0xB98A4F, 0x6A6A6A, 0x3D5E93, 0x9A7328};
// In each theme the second start colour is a little lighter than this one, and the end colour is
// clearly darker.
constexpr Row kGradStart{0xF9EAD2, 0xF2F2F2, 0xD6E6FF, 0xFFE7B8};
constexpr Row kGradStart2{0xFBEFDD, 0xFAFAFA, 0xE9F1FF, 0xFFF3D6};
constexpr Row kGradEnd{0xDDA766, 0xC9C9C9, 0x6F9BE0, 0xE0A63C};
constexpr Row kDanger{0xE0705F, 0xD96A5F, 0xFF7A6B, 0xFF5D4A};
constexpr Row kWarn{0xE38B6A, 0xCFA063, 0xF2B36B, 0xFFB03A};
// For midnight and contrast this is the same colour as kTeal.
constexpr Row kOk{0x7FBF8A, 0x7FB89A, 0x67E0D0, 0x5FFFD0};
constexpr Row kSliderFill{0xD9A86A, 0xAAAAAA, 0x5E90E0, 0xE0A63C};
constexpr Row kSliderThumb{0xF3E3CB, 0xE6E6E6, 0xCBDFFF, 0xFFE7B8};
constexpr Row kZoomText{0xF0D9B6, 0xD6D6D6, 0xC9DCF7, 0xFFE7B8};
constexpr Row kZoomIcon{0x9C9086, 0x8E8E8E, 0x8FA3BC, 0xB8B8B8};
constexpr Row kZoomPressed{0xF3CE9B, 0xF5F5F5, 0xE4EEFF, 0xFFF3D6};
// Outside the warm theme the four waveform rows repeat kGold, kGoldDeep, kGoldHi and kGoldMid, in
// that order. A change to one of those has to be copied here by hand if the waveform is to follow
// it.
constexpr Row kWaveBaseTop{0xDDB98C, 0xBFBFBF, 0x7FB0FF, 0xFFC24A};
constexpr Row kWaveBaseBottom{0x7C5C3E, 0x6A6A6A, 0x3D5E93, 0x9A7328};
constexpr Row kWaveBrightTop{0xF0CDA2, 0xECECEC, 0xCBDFFF, 0xFFE7B8};
constexpr Row kWaveBrightBottom{0x8C6A46, 0x9E9E9E, 0x5E90E0, 0xE0A63C};

// The values are matched to DetailPack's fields by position alone. All thirty are QColor, so two
// swapped entries, or a field moved in the header, would still compile and show the wrong colours.
DetailPack buildDetail(int c)
{
    return DetailPack{
        rgb(kShadow[c]),        rgb(kGlow[c]),          rgb(kDot[c]),           rgb(kIconBright[c]),
        rgb(kTextOnOverlay[c]), rgb(kTextSoft[c]),      rgb(kTextSoft2[c]),     rgb(kTextWarm[c]),
        rgb(kTextMuted[c]),     rgb(kTextChip[c]),      rgb(kTextOnCard[c]),    rgb(kTextCard2[c]),
        rgb(kTextOnPlayer[c]),  rgb(kRulerLabel[c]),    rgb(kGoldDeep[c]),      rgb(kGradStart[c]),
        rgb(kGradStart2[c]),    rgb(kGradEnd[c]),       rgb(kDanger[c]),        rgb(kWarn[c]),
        rgb(kOk[c]),            rgb(kSliderFill[c]),    rgb(kSliderThumb[c]),   rgb(kZoomText[c]),
        rgb(kZoomIcon[c]),      rgb(kZoomPressed[c]),   rgb(kWaveBaseTop[c]),   rgb(kWaveBaseBottom[c]),
        rgb(kWaveBrightTop[c]), rgb(kWaveBrightBottom[c]),
    };
}

// All four packs are built on the first call and kept until the program ends, so the returned
// reference stays valid. The index is not checked: c must be a Column value, 0 to 3.
const DetailPack& detailPack(int c)
{
    static const std::array<DetailPack, 4> packs{buildDetail(kWarm), buildDetail(kGraphite),
                                                 buildDetail(kMidnight), buildDetail(kContrast)};
    return packs[static_cast<size_t>(c)];
}

} // namespace

// Compares with what rawValue() returns, so the spellings are kept in one place. The match is
// exact: "Warm" gives no theme.
std::optional<ThemeID> ThemeID::fromRawValue(const QString& raw)
{
    for (Case value : allCases) {
        if (ThemeID(value).rawValue() == raw)
            return ThemeID(value);
    }
    return std::nullopt;
}

QString ThemeID::rawValue() const
{
    // There is no default label, so a compiler can warn when a new theme is not handled. Warm
    // leaves the switch and shares the final return, which also gives every path a value.
    switch (value_) {
    case graphite:
        return QStringLiteral("graphite");
    case midnight:
        return QStringLiteral("midnight");
    case contrast:
        return QStringLiteral("contrast");
    case warm:
        break;
    }
    return QStringLiteral("warm");
}

// For display only: fromRawValue() accepts none of these labels.
QString ThemeID::displayName() const
{
    switch (value_) {
    case graphite:
        return QStringLiteral("石墨");
    case midnight:
        return QStringLiteral("冷夜");
    case contrast:
        return QStringLiteral("高对比");
    case warm:
        break;
    }
    return QStringLiteral("暖黑");
}

// Fills a new Palette on each call; the main colours are converted from the tables every time,
// while the detail colours are copied from the shared pack.
Palette ThemeID::palette() const
{
    // Midnight is case 2, for example, so its background is kBg[2], 0x0E1420.
    const int c = static_cast<int>(value_);
    Palette palette;
    palette.bg = rgb(kBg[c]);
    palette.panel = rgb(kPanel[c]);
    palette.well = rgb(kWell[c]);
    palette.track = rgb(kTrack[c]);
    palette.card = rgb(kCard[c]);
    palette.text = rgb(kText[c]);
    palette.text2 = rgb(kText2[c]);
    palette.text3 = rgb(kText3[c]);
    palette.text4 = rgb(kText4[c]);
    palette.gold = rgb(kGold[c]);
    palette.goldHi = rgb(kGoldHi[c]);
    palette.goldMid = rgb(kGoldMid[c]);
    palette.goldDim = rgb(kGoldDim[c]);
    palette.onGold = rgb(kOnGold[c]);
    palette.onGoldDeep = rgb(kOnGoldDeep[c]);
    palette.teal = rgb(kTeal[c]);
    palette.lineAlpha = kLineAlpha[static_cast<size_t>(c)];
    palette.line2Alpha = kLine2Alpha[static_cast<size_t>(c)];
    palette.pageBg = rgb(kPageBg[c]);
    palette.detail = detailPack(c);
    return palette;
}
