#include "ui/timeline/ZoomControlsView.h"

#include "model/AppState.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/controls/HitboxProbe.h"
#include "ui/controls/Icons.h"
#include "ui/timeline/ZoomMath.h"
#include "ui/timeline/ZoomSlider.h"

#include <QHBoxLayout>
#include <QPainter>

using colours::withAlpha;

ZoomIconButton::ZoomIconButton(const QString& icon, const QString& tip, QWidget* parent)
    : QAbstractButton(parent), icon_(icon)
{
    setToolTip(tip);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void ZoomIconButton::paintEvent(QPaintEvent*)
{
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, enabled ? 0.05f : 0.02f));
    painter.setPen(QPen(enabled ? T::line2() : withAlpha(T::line(), 0.5), 1));
    painter.drawRoundedRect(face, 6, 6);
    const double side = icons::sideForFont(10);
    const QRectF iconRect((width() - side) / 2, (height() - side) / 2, side, side);
    icons::paint(painter, icon_, iconRect, enabled ? withAlpha(T::gold(), 0.9) : withAlpha(T::text4(), 0.5));
}

ZoomControlsView::ZoomControlsView(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      zoomOut_(new ZoomIconButton(QStringLiteral("minus.magnifyingglass"), L(QStringLiteral("缩小（Ctrl+-）")), this)),
      slider_(new ZoomSlider(this)),
      zoomIn_(new ZoomIconButton(QStringLiteral("plus.magnifyingglass"), L(QStringLiteral("放大（Ctrl+=）")), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    slider_->setFixedWidth(130);
    row->addWidget(zoomOut_, 0, Qt::AlignVCenter);
    row->addWidget(slider_, 0, Qt::AlignVCenter);
    row->addWidget(zoomIn_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    HitboxProbe::apply(this, QColor(0x0A, 0x84, 0xFF), QStringLiteral("zoom"));
    HitboxProbe::apply(zoomIn_, QColor(0x34, 0xC7, 0x59), QStringLiteral("+"));

    connect(zoomOut_, &QAbstractButton::clicked, this, [this] { state_.zoomOut(); });
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] { state_.zoomIn(); });
    slider_->onBegin = [this] {
        lastDragPosition_ = -1;
        state_.isZoomDragging = true;
    };
    slider_->onChange = [this](double position) {
        lastDragPosition_ = position;
        state_.applyZoomSlider(position);
    };
    slider_->onEnd = [this] { endDrag(); };

    // The counter is announced before it is stored; the zoom it counts is
    // already in place by then.
    connect(&state_.zoomTick(), &ZoomTick::vWillChange, this, [this] { refresh(); });
    // A new current source changes the maximum: read it once the change landed.
    connect(&state_, &AppState::objectWillChange, this, [this] { refreshLater_.request(); });
    refresh();
}

void ZoomControlsView::endDrag()
{
    state_.isZoomDragging = false;
    // The model drops positions that come sooner than 0.09 s after the last
    // one it applied, so the final one may never have landed: the release
    // applies it, and the knob stays where the user let go.
    if (lastDragPosition_ >= 0)
        state_.applyZoomSlider(lastDragPosition_);
    lastDragPosition_ = -1;
}

void ZoomControlsView::refresh()
{
    const double zoom = state_.timelineZoom;
    const double maxZoom = state_.maxZoom();
    zoomOut_->setEnabled(zoommath::canZoomOut(zoom));
    zoomIn_->setEnabled(zoommath::canZoomIn(zoom, maxZoom));
    slider_->setValue(zoommath::positionForZoom(zoom, maxZoom));
}
