/*
 * Draws the guide by hand from one computed layout, with the import button as its only child
 * widget. layout() measures the texts in the current fonts and language, stacks hero, tagline,
 * card, button and footnote, and returns their rectangles. paintEvent() draws into these and pairs
 * them by index with a fresh steps() table, so the two must keep the same order. A click on the
 * button goes to the model's import panel.
 */
#include "ui/preview/OnboardingView.h"

#include "model/AppState.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/controls/Icons.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kRowMarginX = 16;
constexpr double kRowMarginY = 11;
constexpr double kRowSpacing = 12;
constexpr double kIndexWidth = 20;
constexpr double kMinSpacer = 8;
constexpr double kCapSpacing = 3;
constexpr double kCapMarginX = 5;
constexpr double kCapMarginY = 2;
constexpr double kButtonHeight = 30;
constexpr double kButtonMarginX = 16;
constexpr double kButtonSpacing = 6;

using colours::withAlpha;

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

// Works on its own copy of the font; the spacing is an absolute amount added after a letter, not a
// percentage.
QFont spaced(QFont font, double spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// layout() measures with these fonts and paintEvent() draws with them, so a size changed here
// moves both together.
QFont heroFont() { return spaced(T::font(13, QFont::DemiBold), 3); }
QFont taglineFont() { return spaced(T::font(11), 1.4); }
QFont indexFont() { return T::mono(10, QFont::Medium); }
QFont titleFont() { return T::font(11.5, QFont::Medium); }
QFont detailFont() { return T::font(10.5); }
QFont capFont() { return T::mono(9); }
QFont buttonFont() { return T::font(11.5, QFont::Medium); }
QFont footnoteFont() { return T::font(9.5); }

// Not passed through L(), so it reads the same in any interface language.
const QString kHero = QStringLiteral("Q U E N B Y");

QString buttonText()
{
    return L(QStringLiteral("导入视频 / 文件夹"));
}

// The height is the font's line height and does not depend on the letters, so blocks keep their
// height when the text changes.
QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// The import button: the gold gradient, a plus and the label.
class ImportButton : public QAbstractButton {
public:
    explicit ImportButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("onboardingImportButton"));
    }

    // The label is never stored in the button; it is looked up here and again when painting, so
    // text() stays empty.
    QSize sizeHint() const override
    {
        const double symbol = icons::sideForFont(10);
        const double width = 2 * kButtonMarginX + symbol + kButtonSpacing + textSize(buttonFont(), buttonText()).width();
        return {static_cast<int>(std::ceil(width)), static_cast<int>(kButtonHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, T::goldHi());
        fill.setColorAt(1, T::goldMid());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
        const double symbol = icons::sideForFont(10);
        const double textWidth = textSize(buttonFont(), buttonText()).width();
        // Centres plus, gap and label as one group: in a width of 160, a symbol of 10 and a label
        // of 100 leave 44, so the group starts at 22.
        const double left = (width() - symbol - kButtonSpacing - textWidth) / 2;
        icons::paint(painter, QStringLiteral("plus"), QRectF(left, (height() - symbol) / 2, symbol, symbol),
                     T::onGoldDeep());
        painter.setFont(buttonFont());
        painter.setPen(T::onGoldDeep());
        // One point wider than measured, so that rounding does not cut the last letter.
        painter.drawText(QRectF(left + symbol + kButtonSpacing, 0, textWidth + 1, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, buttonText());
    }
};

} // namespace

// Built anew on a call, so the texts follow the current language. The order here is the order of
// the rows on screen.
QList<OnboardingView::Step> OnboardingView::steps()
{
    return {
        {QStringLiteral("01"), L(QStringLiteral("导入素材")), L(QStringLiteral("拖入视频或整个文件夹，也可以点下面的按钮")),
         {QStringLiteral("Ctrl+O")}},
        {QStringLiteral("02"), L(QStringLiteral("标记入出点")), L(QStringLiteral("拖播放头到位置，按 I 设入点、O 设出点")),
         {QStringLiteral("I"), QStringLiteral("O")}},
        {QStringLiteral("03"), L(QStringLiteral("剪切并导出")),
         L(QStringLiteral("Ctrl+K 切成多段，选中要的段，点「导出当前片段」")),
         {QStringLiteral("Ctrl+K"), QStringLiteral("Ctrl+E")}},
    };
}

OnboardingView::OnboardingView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), button_(new ImportButton(this))
{
    setObjectName(QStringLiteral("onboarding"));
    // The view keeps only a reference to the model, so the model must outlive it.
    connect(button_, &QAbstractButton::clicked, this, [this] { state_.openImportPanel(); });
}

// Changes nothing in the view. It reads the button's size hint, not its geometry, so the result
// can be used to place the button.
OnboardingView::Layout OnboardingView::layout() const
{
    Layout out;
    const double centreX = width() / 2.0;
    const QList<Step> table = steps();

    // Rows first: their heights follow the wrapped details.
    const QFontMetricsF capMetrics(capFont());
    const double capHeight = capMetrics.height() + 2 * kCapMarginY;
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());
    QList<double> rowHeights;
    QList<double> capsWidths;
    QList<double> detailHeights;
    double textWidth = 0;
    for (const Step& step : table) {
        double caps = 0;
        for (const QString& key : step.keys)
            caps += capMetrics.horizontalAdvance(key) + 2 * kCapMarginX;
        // Counts the gaps, one fewer than the keys: two caps have one gap of 3. A step without
        // keys would make this negative, so keep at least one key per step.
        caps += kCapSpacing * (step.keys.size() - 1);
        capsWidths.append(caps);
        // What the card leaves for the text after both margins, the index, three gaps, the spacer
        // and the caps: 430 - 32 - 20 - 36 - 8 is 334, so caps 60 points wide leave 274.
        textWidth = cardWidth - 2 * kRowMarginX - kIndexWidth - 3 * kRowSpacing - kMinSpacer - caps;
        // The box is practically endless in height, so only the width decides where lines break
        // and the measured height is the full one. The lower bound of 1 keeps the width positive
        // if the caps ever take all the room.
        const QRectF wrapped = detailMetrics.boundingRect(QRectF(0, 0, std::max(1.0, textWidth), 1e6),
                                                         Qt::TextWordWrap | Qt::AlignLeft, step.detail);
        detailHeights.append(wrapped.height());
        const double column = titleMetrics.height() + 3 + wrapped.height();
        // The taller of text and caps sets the row. The extra point is there because the caps
        // start one point below the row's inner top.
        rowHeights.append(2 * kRowMarginY + std::max(column, capHeight + 1));
    }
    double cardHeight = 0;
    for (double h : rowHeights)
        cardHeight += h;
    // One point for a divider between neighbours: three rows have two.
    cardHeight += table.size() - 1; // the dividers

    const QSizeF hero = textSize(heroFont(), kHero);
    const QSizeF tagline = textSize(taglineFont(), L(QStringLiteral("无损批量粗剪")));
    const QSizeF button = button_->sizeHint();
    const QSizeF footnote = textSize(footnoteFont(), L(QStringLiteral("只修剪时长，画面与声音保持原始数据")));
    // The gaps 6, 22, 20 and 14 come back one by one below as y moves down. Change a gap in both
    // places or the stack is no longer centred.
    const double total = hero.height() + 6 + tagline.height() + 22 + cardHeight + 20 + button.height() + 14
        + footnote.height();

    // Centres the stack, but never starts above the view: a stack of 400 starts at 50 in a height
    // of 500, and at 0 in a height of 300, where its lower end runs out of sight.
    double y = std::max(0.0, (height() - total) / 2.0);
    out.hero = QRectF(centreX - hero.width() / 2, y, hero.width(), hero.height());
    y += hero.height() + 6;
    out.tagline = QRectF(centreX - tagline.width() / 2, y, tagline.width(), tagline.height());
    y += tagline.height() + 22;
    out.card = QRectF(centreX - cardWidth / 2, y, cardWidth, cardHeight);
    double rowTop = y;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QRectF row(out.card.left(), rowTop, cardWidth, rowHeights[i]);
        out.rows.append(row);
        const double innerTop = row.top() + kRowMarginY;
        const double left = row.left() + kRowMarginX;
        out.indices.append(QRectF(left, innerTop + 1, kIndexWidth, QFontMetricsF(indexFont()).height()));
        const double textLeft = left + kIndexWidth + kRowSpacing;
        // Must stay equal to textWidth in the first loop, since the detail heights were measured
        // at that width.
        const double columnWidth =
            cardWidth - 2 * kRowMarginX - kIndexWidth - 3 * kRowSpacing - kMinSpacer - capsWidths[i];
        out.titles.append(QRectF(textLeft, innerTop, columnWidth, titleMetrics.height()));
        out.details.append(QRectF(textLeft, innerTop + titleMetrics.height() + 3, columnWidth, detailHeights[i]));
        QList<QRectF> caps;
        // The caps are aligned to the right: they start their whole width before the inner edge,
        // then run left to right.
        double capLeft = row.right() - kRowMarginX - capsWidths[i];
        for (const QString& key : table[i].keys) {
            const double capWidth = capMetrics.horizontalAdvance(key) + 2 * kCapMarginX;
            caps.append(QRectF(capLeft, innerTop + 1, capWidth, capHeight));
            capLeft += capWidth + kCapSpacing;
        }
        out.keyCaps.append(caps);
        rowTop += rowHeights[i];
        // The last row has no divider. The others push the next row down by the divider's one
        // point, which the card height already includes.
        if (i + 1 < table.size()) {
            out.dividers.append(QRectF(out.card.left() + 16, rowTop, cardWidth - 32, 1));
            rowTop += 1;
        }
    }
    y += cardHeight + 20;
    out.button = QRectF(centreX - button.width() / 2, y, button.width(), button.height());
    y += button.height() + 14;
    out.footnote = QRectF(centreX - footnote.width() / 2, y, footnote.width(), footnote.height());
    return out;
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rounds outwards to whole points, so the button is never smaller than its computed rectangle.
    button_->setGeometry(layout().button.toAlignedRect());
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    const Layout at = layout();
    // Texts are looked up at painting time, so a change of language can move the button without a
    // resize. Placing it here again keeps it in line with the drawn parts; an unchanged rectangle
    // costs nothing.
    button_->setGeometry(at.button.toAlignedRect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setFont(heroFont());
    painter.setPen(withAlpha(T::gold(), 0.85));
    painter.drawText(at.hero, Qt::AlignCenter, kHero);
    painter.setFont(taglineFont());
    painter.setPen(T::text4());
    painter.drawText(at.tagline, Qt::AlignCenter, L(QStringLiteral("无损批量粗剪")));

    painter.setPen(QPen(T::line(), 1));
    painter.setBrush(white(0.022));
    // Inset by half a point to keep the border inside the card, with the radius cut from 12 to
    // 11.5 to match.
    painter.drawRoundedRect(at.card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(T::line());
    for (const QRectF& divider : at.dividers)
        painter.drawRect(divider);

    const QList<Step> table = steps();
    for (qsizetype i = 0; i < table.size(); ++i) {
        painter.setFont(indexFont());
        painter.setPen(T::goldDim());
        painter.drawText(at.indices[i], Qt::AlignLeft | Qt::AlignTop, table[i].index);
        painter.setFont(titleFont());
        painter.setPen(T::text2());
        painter.drawText(at.titles[i], Qt::AlignLeft | Qt::AlignTop, table[i].title);
        painter.setFont(detailFont());
        painter.setPen(T::text4());
        // Needs the same font, width and wrapping as the measurement in layout(), or lines would
        // fall outside the row.
        painter.drawText(at.details[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, table[i].detail);
        painter.setFont(capFont());
        // The rectangles were made from the same table, so k is valid for the keys as well.
        for (qsizetype k = 0; k < at.keyCaps[i].size(); ++k) {
            const QRectF cap = at.keyCaps[i][k];
            painter.setPen(QPen(T::line(), 1));
            painter.setBrush(white(0.06));
            painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
            painter.setPen(T::text3());
            painter.drawText(cap, Qt::AlignCenter, table[i].keys[k]);
        }
    }

    painter.setFont(footnoteFont());
    painter.setPen(withAlpha(T::text4(), 0.75));
    painter.drawText(at.footnote, Qt::AlignCenter, L(QStringLiteral("只修剪时长，画面与声音保持原始数据")));
}
