/*
 * Draws the settings window's left column and turns row clicks into page changes. Each row takes
 * its selected state once, when it is built, and has no way to change it. A click therefore only
 * tells the navigation; the highlight moves when the settings view reacts to that signal and
 * builds a new sidebar.
 */
#include "ui/settings/SettingsSidebar.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/Icons.h"
#include "ui/controls/PlainLabel.h"
#include "ui/settings/SettingsNav.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double kWidth = 148;
constexpr double kRowHeight = 28;
constexpr double kRowPadding = 9;
constexpr double kSymbolWidth = 14;
constexpr double kSymbolSize = 11;
constexpr double kLabelSpacing = 8;
constexpr double kRadius = 6;

QFont rowFont()
{
    return T::font(11.5);
}

} // namespace

SettingsSidebarRow::SettingsSidebarRow(SettingsPage page, bool selected, QWidget* parent)
    : QAbstractButton(parent), page_(page), selected_(selected)
{
    setText(settingsPageTitle(page));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("settingsRow_") + rawValue(page));
}

QSize SettingsSidebarRow::sizeHint() const
{
    const double textWidth = QFontMetricsF(rowFont()).horizontalAdvance(text());
    // The fixed parts add up to 2 * 9 + 14 + 8 = 40, so a title 23.2 wide asks for 64. Rounding up
    // keeps the end of the title from being cut.
    return QSize(int(std::ceil(2 * kRowPadding + kSymbolWidth + kLabelSpacing + textWidth)), int(kRowHeight));
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    if (selected_) {
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, T::goldHi());
        fill.setColorAt(1, T::goldMid());
        painter.setBrush(fill);
        painter.drawRoundedRect(box, kRadius, kRadius);
    } else {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.025f));
        painter.drawRoundedRect(box, kRadius, kRadius);
        painter.setPen(QPen(T::line(), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen one wide is centred on its path, so the outline moves in by half to stay whole
        // inside the widget; the radius shrinks equally to follow the fill's corner.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
    const QColor ink = selected_ ? T::onGold() : T::text2();
    const double side = icons::sideForFont(kSymbolSize);
    // The symbol is centred in its 14-wide slot, so titles start at the same x, 9 + 14 + 8 = 31,
    // whatever the symbol's size.
    const QRectF symbol(kRowPadding + (kSymbolWidth - side) / 2, (box.height() - side) / 2, side, side);
    icons::paint(painter, settingsPageSymbol(page_), symbol, ink);
    painter.setFont(rowFont());
    painter.setPen(ink);
    const double textLeft = kRowPadding + kSymbolWidth + kLabelSpacing;
    painter.drawText(QRectF(textLeft, 0, box.width() - textLeft - kRowPadding, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

SettingsSidebar::SettingsSidebar(SettingsNav& nav, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(int(kWidth));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 44, 10, 0);
    column->setSpacing(4);
    QLabel* title = plainLabel(L(QStringLiteral("设置")), T::font(12, QFont::DemiBold), T::text2(), this);
    title->setContentsMargins(10, 0, 0, 10);
    column->addWidget(title);
    for (SettingsPage page : allSettingsPages) {
        auto* row = new SettingsSidebarRow(page, nav.page() == page, this);
        // The page is captured by value because the loop variable is gone by the time of a click.
        // With the navigation as context, the connection ends when either the row or the
        // navigation is destroyed.
        connect(row, &QAbstractButton::clicked, &nav, [&nav, page] { nav.setPage(page); });
        column->addWidget(row);
        rows_.append(row);
    }
    column->addStretch(1);
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.015f));
}
