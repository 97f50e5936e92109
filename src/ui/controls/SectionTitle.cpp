/*
 * Measures and paints a heading, using the same fonts for both so that the rule starts and ends
 * clear of the texts. The texts are drawn over the full width, aligned left and right, and the
 * rule is computed separately to fit between them.
 */
#include "ui/controls/SectionTitle.h"

#include "store/ThemeStore.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kSpacing = 8;

QFont titleFont()
{
    QFont font = T::font(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

QFont trailingFont()
{
    return T::mono(8.5);
}

} // namespace

SectionTitle::SectionTitle(const QString& text, std::optional<QString> trailing, QWidget* parent)
    : QWidget(parent), text_(text), trailing_(std::move(trailing))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionTitle::setTrailing(std::optional<QString> trailing)
{
    trailing_ = std::move(trailing);
    updateGeometry();
    // updateGeometry() only concerns the layout; the repaint has to be asked for separately.
    update();
}

QSize SectionTitle::minimumSizeHint() const
{
    const QFontMetricsF title(titleFont());
    double width = title.horizontalAdvance(text_) + kSpacing;
    if (trailing_)
        width += kSpacing + QFontMetricsF(trailingFont()).horizontalAdvance(*trailing_);
    return QSize(int(std::ceil(width)), int(std::ceil(title.height())));
}

QSize SectionTitle::sizeHint() const
{
    // At the minimum width the rule has next to no length; this gives it about 40 points.
    return minimumSizeHint() + QSize(40, 0);
}

// For a width of 300, a title of 80 and a trailing text of 40, the rule runs from 88 to 252, so it
// is 164 long. When the texts leave no room its length is 0.
QRectF SectionTitle::ruleRect() const
{
    const double left = QFontMetricsF(titleFont()).horizontalAdvance(text_) + kSpacing;
    double right = width();
    if (trailing_)
        right -= QFontMetricsF(trailingFont()).horizontalAdvance(*trailing_) + kSpacing;
    return QRectF(left, std::round(height() / 2.0 - 0.5), std::max(0.0, right - left), 1);
}

void SectionTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(titleFont());
    painter.setPen(T::text());
    painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);

    QColor rule = T::line();
    // Scales the theme colour's own alpha instead of replacing it, so 0.4 becomes 0.3.
    rule.setAlphaF(rule.alphaF() * 0.75f);
    painter.fillRect(ruleRect(), rule);

    if (trailing_) {
        painter.setFont(trailingFont());
        painter.setPen(T::text4());
        painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignRight | Qt::AlignVCenter, *trailing_);
    }
}
