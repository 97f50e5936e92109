/*
 * Paints a small button that lights up under the pointer and opens a menu with three kinds of
 * reset. Each press gives the coordinator its store, has it build a new menu and shows that
 * through `popUp`. The chosen item runs one of the coordinator's methods, which act through the
 * store pointer and two callbacks and skip whichever is not set.
 */
#include "ui/settings/ResetMenu.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/controls/Icons.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <cmath>

namespace {

// Shared by sizeHint and paintEvent, which must add them up alike: padding, reset symbol, spacing,
// text, spacing, chevron, padding.
constexpr double kPadding = 10;
constexpr double kHeight = 26;
constexpr double kSpacing = 5;
constexpr double kResetSymbol = 10;
constexpr double kChevron = 8;

QString title()
{
    return L(QStringLiteral("恢复默认设置"));
}

} // namespace

// The object names let an item be found whatever language its text is in.
QMenu* ResetMenuCoordinator::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(Lmenu(QStringLiteral("全部恢复（布局 + 设置）")), this, &ResetMenuCoordinator::full)
        ->setObjectName(fullItemName);
    menu->addSeparator();
    menu->addAction(Lmenu(QStringLiteral("仅恢复界面尺寸（默认 1120×700）")), this, &ResetMenuCoordinator::layoutOnly)
        ->setObjectName(layoutOnlyItemName);
    menu->addAction(Lmenu(QStringLiteral("仅恢复功能参数（保留主题与语言）")), this, &ResetMenuCoordinator::settingsOnly)
        ->setObjectName(settingsOnlyItemName);
    return menu;
}

// The store is reset before the theme is reloaded; a reload that came first would miss whatever
// the reset changes.
void ResetMenuCoordinator::full()
{
    if (store)
        store->resetAll();
    if (reloadTheme)
        reloadTheme();
    if (resetMainWindowLayout)
        resetMainWindowLayout();
}

void ResetMenuCoordinator::layoutOnly()
{
    if (store)
        store->resetLayout();
    if (resetMainWindowLayout)
        resetMainWindowLayout();
}

// Calls neither callback: the theme is not reloaded and the main window keeps its layout.
void ResetMenuCoordinator::settingsOnly()
{
    if (store)
        store->resetSettings();
}

// Both stores are kept by reference, `theme` inside the callback, so they must outlive the button.
ResetMenuButton::ResetMenuButton(PrefsStore& store, ThemeStore& theme, std::function<void()> resetMainWindowLayout,
                                 QWidget* parent)
    : QAbstractButton(parent), store_(store)
{
    setObjectName(QStringLiteral("resetMenuButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    coord_.reloadTheme = [&theme] { theme.load(); };
    coord_.resetMainWindowLayout = std::move(resetMainWindowLayout);
    popUp = [](QMenu& menu) { menu.exec(QCursor::pos()); };
    connect(this, &QAbstractButton::clicked, this, &ResetMenuButton::pressed);
    // update() only schedules a repaint, so paintEvent reads the new hover state even when this
    // signal comes before the flag changes.
    connect(&hover_, &HoverFlag::onWillChange, this, [this] { update(); });
}

void ResetMenuButton::pressed()
{
    coord_.store = &store_;
    QMenu* menu = coord_.makeMenu(this);
    // The default `popUp` returns once the menu is closed. Any replacement must also be done with
    // the menu by then, as it is given up on the next line.
    popUp(*menu);
    // Without this, each press would leave another menu behind as a child of the button.
    menu->deleteLater();
}

QSize ResetMenuButton::sizeHint() const
{
    const double text = QFontMetricsF(T::font(10.5)).horizontalAdvance(title());
    const double width = 2 * kPadding + icons::sideForFont(kResetSymbol) + kSpacing + text + kSpacing
                         + icons::sideForFont(kChevron);
    return QSize(int(std::ceil(width)), int(kHeight));
}

void ResetMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = hover_.on();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, hovered ? 0.07f : 0.02f));
    QColor border = T::gold();
    border.setAlphaF(border.alphaF() * 0.45f);
    painter.setPen(QPen(hovered ? border : T::line(), 1));
    painter.drawRoundedRect(box, 5.5, 5.5);

    const QColor ink = hovered ? T::text() : T::text3();
    // `x` moves from left to right past each part, so the chevron's place depends on the measured
    // text.
    double x = kPadding;
    const double resetSide = icons::sideForFont(kResetSymbol);
    icons::paint(painter, QStringLiteral("arrow.counterclockwise"),
                 QRectF(x, (height() - resetSide) / 2, resetSide, resetSide), ink);
    x += resetSide + kSpacing;
    painter.setFont(T::font(10.5));
    painter.setPen(ink);
    const double text = QFontMetricsF(T::font(10.5)).horizontalAdvance(title());
    // The extra unit of width keeps rounding from clipping the last character. It reaches into the
    // gap of 5, and `x` still advances by the text alone.
    painter.drawText(QRectF(x, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title());
    x += text + kSpacing;
    const double chevronSide = icons::sideForFont(kChevron);
    icons::paint(painter, QStringLiteral("chevron.down"), QRectF(x, (height() - chevronSide) / 2, chevronSide, chevronSide),
                 ink);
}

void ResetMenuButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hover_.setOn(true);
}

void ResetMenuButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hover_.setOn(false);
}
