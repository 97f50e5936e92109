/*
 * Paints the sidebar's import button, its symbol buttons and the box of its search field by hand.
 * The painted parts read their theme colours at each paint, while the line edit inside the search
 * field gets its colours once, at construction. Clicks come from QAbstractButton and typing from a
 * child QLineEdit, which is made transparent so that the box painted by its parent shows through.
 */
#include "ui/mainwindow/SidebarControls.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/controls/Icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

using colours::withAlpha;

ImportButton::ImportButton(QWidget* parent) : QAbstractButton(parent)
{
    // A click leaves the keyboard focus where it was, for instance in the search field.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ImportButton::setCompact(bool compact)
{
    // The sidebar calls this at every refresh, so an unchanged value must not cause a repaint.
    if (compact_ == compact)
        return;
    compact_ = compact;
    // A repaint is enough: the size hints do not depend on the title, so no new layout is needed.
    update();
}

QString ImportButton::title() const
{
    return compact_ ? L(QStringLiteral("导入")) : L(QStringLiteral("导入视频 / 文件夹"));
}

void ImportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // A pen 1 wide is centred on its path, so moving the path in by half a point keeps the whole
    // stroke inside the button. The radius shrinks with it, from 8 to 7.5.
    const QRectF shape = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(T::gold(), 0.055));
    painter.drawRoundedRect(bounds, 8, 8);
    QPen dashed(withAlpha(T::gold(), 0.3), 1);
    // Dash lengths count in pen widths; at width 1 this means 3 points drawn and 3 left free.
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, 7.5, 7.5);

    // Badge: a thin gold circle with a plus.
    const double midY = bounds.center().y();
    // At the button height of 32, midY is 16 and the badge spans 8 to 24 vertically and 11 to 27
    // across.
    const QRectF badge(11, midY - 8, 16, 16);
    painter.setPen(QPen(withAlpha(T::gold(), 0.45), 1));
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    const double plus = icons::sideForFont(9);
    icons::paint(painter, QStringLiteral("plus"), QRectF(badge.center().x() - plus / 2, midY - plus / 2, plus, plus),
                 T::gold());

    // Key cap at the right, 11 points in.
    const QFont capFont = T::mono(9);
    const QFontMetricsF capMetrics(capFont);
    // Leaves 4 points beside the text on the left and right, and 1 above and below.
    const QSizeF capSize(capMetrics.horizontalAdvance(keyCap()) + 8, capMetrics.height() + 2);
    // Measured back from the right edge; QRectF::right() is the true edge, unlike QRect::right(),
    // which is one less. In a button 200 wide, a cap 48 wide starts at 200 - 11 - 48 = 141.
    const QRectF cap(bounds.right() - 11 - capSize.width(), midY - capSize.height() / 2, capSize.width(),
                     capSize.height());
    painter.setPen(QPen(withAlpha(T::gold(), 0.22), 1));
    painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    painter.setFont(capFont);
    painter.setPen(withAlpha(T::gold(), 0.55));
    painter.drawText(cap, Qt::AlignCenter, keyCap());

    // Title between the badge and the key cap.
    const double titleX = badge.right() + 9;
    // Keeps 9 points free on both sides. With the cap starting at 141 and the title at 36, 96
    // points remain. In a very narrow button the difference turns negative and is held at zero.
    const QRectF titleRect(titleX, 0, std::max(0.0, cap.left() - 9 - titleX), bounds.height());
    painter.setFont(T::font(11.5));
    painter.setPen(T::textWarm());
    // Measured with the font just set on the painter, so the cut fits the text that is drawn.
    const QString shown = QFontMetricsF(painter.font()).elidedText(title(), Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

SymbolButton::SymbolButton(const QString& symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(16, 18);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Qt repaints a widget when its enabled state changes, so choosing the colour here is enough.
    const QColor colour = isEnabled() ? T::text3() : withAlpha(T::text4(), 0.5);
    const double side = icons::sideForFont(11);
    const QRectF bounds(rect());
    // Centres the symbol in the frame, whatever side length the font size gives.
    icons::paint(painter, symbol_, QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side),
                 colour);
}

SearchField::SearchField(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this))
{
    setFixedHeight(fieldHeight);
    auto* row = new QHBoxLayout(this);
    // The left margin is the glass's inset of 9, its width and a gap of 7. It must agree with the
    // position and icon size in paintEvent, or text and glass would overlap. The width is cut to
    // whole points: a side of 12.5 gives 9 + 12 + 7 = 28.
    row->setContentsMargins(9 + int(icons::sideForFont(10)) + 7, 0, 9, 0);
    row->setSpacing(0);
    row->addWidget(edit_);
    edit_->setFrame(false);
    // A file dragged over the field is an import like anywhere in the
    // window, never a path typed into the search.
    edit_->setAcceptDrops(false);
    edit_->setPlaceholderText(L(QStringLiteral("搜索文件名")));
    edit_->setFont(T::font(10.5));
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::text2());
    palette.setColor(QPalette::PlaceholderText, T::text4());
    edit_->setPalette(palette);
    edit_->setAutoFillBackground(false);
    // Also removes the border and padding a style may add. HexArgb keeps the colour's alpha, which
    // the default form of name() drops.
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                             .arg(T::text2().name(QColor::HexArgb)));
}

// A parent paints before its children, so the box and the glass lie beneath the line edit.
void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.032f));
    painter.drawRoundedRect(bounds, 8, 8);
    painter.setPen(QPen(T::line(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    const double side = icons::sideForFont(10);
    icons::paint(painter, QStringLiteral("magnifyingglass"), QRectF(9, bounds.center().y() - side / 2, side, side),
                 T::text4());
}
