/*
 * Builds the bar of controls over the timeline and keeps it in step with the model, the playhead
 * and the preferences. Buttons call the model directly and store no result of their own. Model and
 * playhead signals request a queued refresh(), which reads the current values again and sets
 * visibility, enabled states and the readout text. The follow toggle works apart from this,
 * reading and writing the shared preferences itself.
 */
#include "ui/timeline/TimelineToolbar.h"

#include "model/AppState.h"
#include "model/PlayheadStore.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/TC.h"
#include "store/ThemeStore.h"
#include "ui/controls/CutButton.h"
#include "ui/controls/HitboxProbe.h"
#include "ui/controls/Icons.h"
#include "ui/controls/PlainLabel.h"
#include "ui/timeline/ChipStrip.h"
#include "ui/timeline/ZoomControlsView.h"
#include "ui/timeline/ZoomNSButton.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// Replaces the colour's own alpha instead of scaling it.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The playhead over the clip's length, on a faint gold plate.
class Readout : public QLabel {
public:
    explicit Readout(QWidget* parent) : QLabel(parent)
    {
        setFont(T::mono(10));
        setContentsMargins(8, 3, 8, 3);
        setAlignment(Qt::AlignCenter);
        // Fixed policies hold the plate to its text's size, so it takes no spare room from the
        // stretching chip strip.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setTextColour(*this, T::textSoft2());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner scope ends this painter before QLabel opens its own, since Qt allows one
            // active painter per widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(withAlpha(T::gold(), 0.08));
            painter.setPen(QPen(withAlpha(T::gold(), 0.2), 1));
            // The half-point inset keeps the whole 1-point outline inside the widget instead of
            // having its outer half cut off.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

FollowHandleToggle::FollowHandleToggle(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(L(QStringLiteral("拖动入/出点时，播放头跟随手柄（点一下切换）")));
    connect(this, &QAbstractButton::clicked, this, [] {
        // Copies the whole set, flips one value and stores it back, so the other preferences keep
        // their values. The repaint comes from prefsChanged, which also covers changes made
        // elsewhere.
        Prefs prefs = PrefsStore::shared().prefs();
        prefs.playheadFollowsHandle = !prefs.playheadFollowsHandle;
        PrefsStore::shared().setPrefs(prefs);
    });
    connect(&PrefsStore::shared(), &PrefsStore::prefsChanged, this, [this] { update(); });
}

bool FollowHandleToggle::isOn() const
{
    return PrefsStore::shared().prefs().playheadFollowsHandle;
}

void FollowHandleToggle::paintEvent(QPaintEvent*)
{
    const bool on = isOn();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(on ? withAlpha(T::gold(), 0.18) : QColor::fromRgbF(1, 1, 1, 0.04f));
    painter.setPen(QPen(on ? withAlpha(T::gold(), 0.55) : T::line(), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    const QColor ink = on ? T::gold() : T::text3();
    const double arrowSide = icons::sideForFont(9);
    // A 2-point bar, a 3-point gap and the arrow are centred as one group, hence the arrow's
    // offset of 5 below. An arrow side of 11 would make 16 points, putting the bar at 7 and the
    // arrow at 12 in the 30-point button.
    const double contentWidth = 2 + 3 + arrowSide;
    const double left = (width() - contentWidth) / 2;
    painter.fillRect(QRectF(left, (height() - 12) / 2.0, 2, 12), ink);
    icons::paint(painter, QStringLiteral("arrow.left.and.right"),
                 QRectF(left + 5, (height() - arrowSide) / 2, arrowSide, arrowSide), ink);
}

TimelineToolbar::TimelineToolbar(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      chips_(new ChipStrip(state, this)),
      emptySpace_(new QWidget(this)),
      zoom_(new ZoomControlsView(state, this)),
      undo_(new ZoomNSButton(QStringLiteral("arrow.uturn.backward"), L(QStringLiteral("撤销（Ctrl+Z）")),
                             [this] { state_.undo(); }, this)),
      redo_(new ZoomNSButton(QStringLiteral("arrow.uturn.forward"), L(QStringLiteral("重做（Ctrl+Shift+Z）")),
                             [this] { state_.redo(); }, this)),
      cut_(new CutButton(this)),
      follow_(new FollowHandleToggle(this)),
      readout_(new Readout(this)),
      delete_(new ZoomNSButton(QStringLiteral("trash"), L(QStringLiteral("从预设中删除这一段（原文件不会被改动）")),
                               [this] { state_.deleteActiveSegment(); }, this))
{
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    emptySpace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The chips and the empty space have equal stretch and refresh() shows one or the other.
    // Whichever is visible takes the slack and keeps the controls at the right edge.
    row->addWidget(chips_, 1);
    row->addWidget(emptySpace_, 1);
    // Adds 4 points to the row's spacing of 8, for 12 before the zoom controls.
    row->addSpacing(12 - 8);
    row->addWidget(zoom_);
    row->addWidget(undo_);
    row->addWidget(redo_);
    row->addWidget(cut_);
    row->addWidget(follow_);
    row->addWidget(readout_);
    row->addWidget(delete_);
    HitboxProbe::apply(this, QColor(0xFF, 0x95, 0x00), QStringLiteral("header"));
    connect(cut_, &QAbstractButton::clicked, this, [this] { state_.splitAtPlayhead(); });
    connect(&state_, &AppState::objectWillChange, this, [this] { refreshLater_.request(); });
    connect(&PlayheadStore::shared(), &PlayheadStore::valueWillChange, this, [this] { refreshLater_.request(); });
    // Sets visibility and text at once, without waiting for a first signal.
    refresh();
}

void TimelineToolbar::refresh()
{
    const std::optional<SourceItem> item = state_.currentItem();
    chips_->setVisible(item.has_value());
    // An empty list takes the strip away; the next one starts at the left.
    if (!item)
        chips_->setStoredOffset(0);
    emptySpace_->setVisible(!item);
    readout_->setVisible(item.has_value());
    delete_->setVisible(item.has_value());
    undo_->setButtonEnabled(state_.canUndo());
    redo_->setButtonEnabled(state_.canRedo());
    // Without a source the old text stays in the label, which is hidden by then.
    if (item) {
        readout_->setText(TC::timecode(item->frameGrid(), PlayheadStore::shared().value()) + QStringLiteral(" / ") +
                          TC::timecode(item->frameRate(), item->duration()));
    }
}
