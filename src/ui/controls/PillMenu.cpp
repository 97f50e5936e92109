/*
 * Draws a title and, at the right edge, a button whose text is the current value. The value is
 * stored only in the button, so reading and setting it go through the button's text. The title's
 * measured width plus fixed gaps is reserved first and the button takes what it needs of the rest,
 * which is why a new value or a new width leads back to placePill(). A click on the button runs
 * the stored callback.
 */
#include "ui/controls/PillMenu.h"

#include "store/ThemeStore.h"
#include "ui/controls/Icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

constexpr double kSpacing = 10;
constexpr double kMinimumGap = 6;
constexpr double kPadX = 8;
constexpr double kPadY = 4;
constexpr double kInnerSpacing = 4;
constexpr double kRadius = 6;
constexpr double kTextPoints = 11.5;
constexpr double kChevronPoints = 8;

QFont textFont()
{
    return T::font(kTextPoints);
}

double chevronSide()
{
    return icons::sideForFont(kChevronPoints);
}

} // namespace

PillButton::PillButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(textFont());
    setFocusPolicy(Qt::NoFocus);
    // update() only schedules a paint, so paintEvent reads the hover flag after this handler has
    // returned.
    connect(&hover_, &HoverFlag::onWillChange, this, [this] { update(); });
}

QSize PillButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The sum is rounded up below, since losing a fraction of a point would make paintEvent elide
    // a value that should fit.
    const double width = kPadX * 2 + metrics.horizontalAdvance(text()) + kInnerSpacing + chevronSide();
    const double height = kPadY * 2 + std::max(metrics.height(), chevronSide());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void PillButton::paintEvent(QPaintEvent*)
{
    const bool hovered = hover_.on();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, hovered ? 0.07f : 0.045f));
    QColor border = T::line();
    if (hovered) {
        border = T::gold();
        border.setAlphaF(0.45f);
    }
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(shape, kRadius, kRadius);

    const double side = chevronSide();
    // What is left for the text once placePill() has narrowed the pill: with a chevron 10 wide, a
    // pill of 60 leaves 60 - 16 - 4 - 10 = 30. The clamp keeps the width from going negative.
    const QRectF textRect(kPadX, 0, std::max(0.0, width() - kPadX * 2 - kInnerSpacing - side), height());
    painter.setFont(font());
    painter.setPen(hovered ? T::text() : T::text2());
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    const QRectF chevron(width() - kPadX - side, (height() - side) / 2.0, side, side);
    icons::paint(painter, QStringLiteral("chevron.down"), chevron, hovered ? T::gold() : T::text4());
}

void PillButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hover_.setOn(true);
}

void PillButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hover_.setOn(false);
}

PillMenu::PillMenu(const QString& title, const QString& value, std::function<void()> action, QWidget* parent)
    : QWidget(parent), title_(title), action_(std::move(action)), pill_(new PillButton(this))
{
    setFont(textFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pill_->setText(value);
    connect(pill_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without an action the click does nothing.
        if (action_)
            action_();
    });
}

QString PillMenu::value() const
{
    return pill_->text();
}

void PillMenu::setValue(const QString& value)
{
    if (pill_->text() == value)
        return;
    pill_->setText(value);
    // A new value changes the pill's natural width without resizing this widget, so resizeEvent
    // would not place it.
    placePill();
    updateGeometry();
}

QSize PillMenu::minimumSizeHint() const
{
    const double titleWidth = QFontMetricsF(font()).horizontalAdvance(title_);
    const QSize pill = pill_->sizeHint();
    return QSize(int(std::ceil(titleWidth + kSpacing * 2 + kMinimumGap)) + pill.width(),
        std::max(pill.height(), int(std::ceil(QFontMetricsF(font()).height()))));
}

QSize PillMenu::sizeHint() const
{
    return minimumSizeHint();
}

void PillMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePill();
}

void PillMenu::placePill()
{
    // The title never gives way; a narrow column shortens the pill's value.
    const double titleWidth = QFontMetricsF(font()).horizontalAdvance(title_);
    // The reserve and its rounding match minimumSizeHint(), so at the minimum width the pill keeps
    // its natural size: a title 60.2 wide reserves 87, a pill of 80 makes the hint 167, and 80 is
    // left here.
    const int room = std::max(0, int(width() - std::ceil(titleWidth + kSpacing * 2 + kMinimumGap)));
    const QSize natural = pill_->sizeHint();
    const int pillWidth = std::min(natural.width(), room);
    pill_->setGeometry(width() - pillWidth, (height() - natural.height()) / 2, pillWidth, natural.height());
    pill_->update();
}

void PillMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(T::text3());
    painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
}
