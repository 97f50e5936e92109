/*
 * Shows the current item's segments as a row of chips that scrolls sideways under a trailing fade
 * and a scrollbar. A state change requests a refresh, which matches the number of chips to the
 * segments, rewrites their faces and ends in place(), the one function that positions everything.
 * The scrollbar and chip clicks both change the stored offset through setStoredOffset, which also
 * ends in place(). The stored offset may exceed the current maximum, so drawing goes by
 * shownOffset instead.
 */
#include "ui/timeline/ChipStrip.h"

#include "model/AppState.h"
#include "store/TC.h"
#include "store/ThemeStore.h"
#include "ui/timeline/ChipScroll.h"
#include "ui/timeline/SegScrollbar.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace {

constexpr int kChipHeight = 26;
constexpr int kScrollbarHeight = 20;
constexpr int kFadeWidth = 18;

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The fade over the strip's trailing edge that marks chips hidden there.
class ChipFade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient fade(0, 0, width(), 0);
        // Starts from the panel colour at zero alpha rather than from plain transparent, which is
        // black and could tint the middle of the gradient.
        fade.setColorAt(0, withAlpha(T::panel(), 0));
        fade.setColorAt(1, T::panel());
        painter.fillRect(rect(), fade);
    }
};

} // namespace

SegmentChip::SegmentChip(int index, QWidget* parent) : QAbstractButton(parent), index_(index)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SegmentChip::setFace(const QString& lengthText, bool active)
{
    length_ = lengthText;
    active_ = active;
    update();
}

void SegmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont numberFont = T::mono(8.5);
    const QFont lengthFont = T::mono(10);
    const QString number = QString::asprintf("%02d", index_ + 1);
    const double numberWidth = QFontMetricsF(numberFont).horizontalAdvance(number);
    const double lengthWidth = QFontMetricsF(lengthFont).horizontalAdvance(length_);
    // The face hugs its text: 8 points at each side and 5 between number and length. It is centred
    // in the chip's fixed size, so the visible shape may be narrower than the clickable area.
    const double faceWidth = 8 + numberWidth + 5 + lengthWidth + 8;
    const double faceHeight = QFontMetricsF(lengthFont).height() + 9;
    // The half-point offset and the width less 1 keep the one-point outline inside the face and
    // centred on pixels at scale 1.
    const QRectF face((width() - faceWidth) / 2 + 0.5, (height() - faceHeight) / 2 + 0.5, faceWidth - 1,
                      faceHeight - 1);
    painter.setBrush(active_ ? withAlpha(T::gold(), 0.085) : QColor::fromRgbF(1, 1, 1, 0.03f));
    painter.setPen(QPen(active_ ? withAlpha(T::gold(), 0.28) : T::line(), 1));
    painter.drawRoundedRect(face, 6, 6);
    // 7.5 from the outline's centre is 8 from the face's outer edge, matching the padding in
    // faceWidth.
    double x = face.left() + 7.5;
    painter.setFont(numberFont);
    painter.setPen(active_ ? T::gold() : T::text4());
    painter.drawText(QRectF(x, face.top(), numberWidth + 1, face.height()), Qt::AlignVCenter | Qt::AlignLeft, number);
    x += numberWidth + 5;
    painter.setFont(lengthFont);
    painter.setPen(active_ ? T::textChip() : T::text3());
    painter.drawText(QRectF(x, face.top(), lengthWidth + 1, face.height()), Qt::AlignVCenter | Qt::AlignLeft, length_);
}

ChipStrip::ChipStrip(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      row_(new QWidget(this)),
      fade_(new ChipFade(this)),
      scrollbar_(new SegScrollbar(QStringLiteral("chips"), state.scheduler().clock(), this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumWidth(0);
    // Lets clicks reach a chip lying under the fade.
    fade_->setAttribute(Qt::WA_TransparentForMouseEvents);
    scrollbar_->lineShift = 7;
    scrollbar_->thickness = 3.5;
    scrollbar_->offsetGet = [this] { return shownOffset(); };
    // Clamped here because setStoredOffset keeps whatever it is given.
    scrollbar_->offsetSet = [this](double value) { setStoredOffset(std::clamp(value, 0.0, maxOffset())); };
    connect(&state_, &AppState::objectWillChange, this, [this] { refreshLater_.request(); });
    refresh();
}

double ChipStrip::maxOffset() const
{
    return ChipScroll::maxOffset(int(chips_.size()), width());
}

double ChipStrip::shownOffset() const
{
    // Clamps for display only. With 300 stored and a maximum of 200 after widening, 200 is shown,
    // and narrowing the strip again brings 300 back.
    return std::min(maxOffset(), offset_);
}

void ChipStrip::setStoredOffset(double offset)
{
    offset_ = offset;
    place();
}

bool ChipStrip::fadeShown() const
{
    const double most = maxOffset();
    // Within a point of the end nothing worth marking is hidden. A stored offset beyond the
    // maximum also fails this test, so the fade stays off there.
    return most > 1 && offset_ < most - 1;
}

void ChipStrip::refresh()
{
    const std::optional<SourceItem> item = state_.currentItem();
    const qsizetype count = item ? item->segments.size() : 0;
    // Chips are added and removed only at the end, so each one's fixed index keeps matching its
    // place in the list.
    while (chips_.size() > count)
        delete chips_.takeLast();
    while (chips_.size() < count) {
        auto* chip = new SegmentChip(int(chips_.size()), row_);
        const int index = chip->index();
        connect(chip, &QAbstractButton::clicked, this, [this, index] { clicked(index); });
        // A child created after its parent is already visible stays hidden until shown explicitly.
        chip->setVisible(true);
        chips_.append(chip);
    }
    // The item is dereferenced only inside the loop, and a count above zero implies there is one.
    for (qsizetype i = 0; i < count; ++i)
        chips_[i]->setFace(TC::timecode(item->frameRate(), item->segments[i].duration()), i == item->activeIndex);
    place();
}

void ChipStrip::clicked(int index)
{
    // Width and maximum are taken before activateSegment, so the reveal works from the geometry
    // the user clicked in, whatever that call sets off.
    const double viewWidth = width();
    const double most = maxOffset();
    state_.activateSegment(index, true);
    // With five chips in a strip 300 wide the maximum is 240. Clicking chip 2 at offset 0 finds
    // its right edge at 322 and scrolls to 22.
    setStoredOffset(ChipScroll::revealOffset(index, ChipScroll::chipWidth, offset_, viewWidth, most));
}

void ChipStrip::place()
{
    const double content = ChipScroll::contentWidth(int(chips_.size()));
    const int rowTop = (height() - kChipHeight) / 2;
    // Scrolling moves the whole row by a rounded offset; the chips keep their positions inside it,
    // so their spacing does not change on the way.
    row_->setGeometry(int(-std::lround(shownOffset())), rowTop, int(std::ceil(content)), kChipHeight);
    for (qsizetype i = 0; i < chips_.size(); ++i)
        chips_[i]->move(int(i * ChipScroll::stride), 0);
    fade_->setGeometry(width() - kFadeWidth, 0, kFadeWidth, height());
    fade_->setVisible(fadeShown());
    // Stacking matters: the fade must cover the chips, and the scrollbar, raised last, must lie
    // above the fade.
    fade_->raise();
    scrollbar_->setGeometry(0, height() - kScrollbarHeight, width(), kScrollbarHeight);
    scrollbar_->setContent(content, width());
    // The same one-point threshold as in fadeShown(), so a rounding remainder does not bring up a
    // scrollbar.
    scrollbar_->setVisible(maxOffset() > 1);
    scrollbar_->raise();
}

void ChipStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// The strip draws nothing itself; everything visible is painted by its children.
void ChipStrip::paintEvent(QPaintEvent*) {}
