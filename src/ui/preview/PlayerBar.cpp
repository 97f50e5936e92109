/*
 * Wires the transport controls to the model and copies the model's state back into them. Input
 * leaves through the controls' callbacks: play, volume, play mode and seeking call the model
 * directly, the other buttons go through the replaceable command set. Changes return as signals
 * from the model and the shared playhead, which request a later refresh(), and that reads
 * everything anew. The bar holds the model by reference, so the model must outlive it.
 */
#include "ui/preview/PlayerBar.h"

#include "model/AppState.h"
#include "model/PlayheadStore.h"
#include "store/Loc.h"
#include "store/TC.h"
#include "store/ThemeStore.h"
#include "ui/controls/PlainLabel.h"
#include "ui/preview/PlayModeSwitch.h"
#include "ui/timeline/ZoomNSButton.h"
#include "ui/timeline/ZoomSlider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A clip of length 0 still gives the slider and the total a length to show.
constexpr double kShortest = 0.001;

// The action starts out empty here; the bar's constructor assigns it once all controls exist.
ZoomNSButton* makeButton(const QString& symbol, const QString& tip, QWidget* parent, int width = 26)
{
    auto* button = new ZoomNSButton(symbol, tip, {}, parent);
    button->setFixedSize(width, 22);
    return button;
}

QLabel* makeTime(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(T::mono(10));
    setTextColour(*label, T::textOnPlayer());
    return label;
}

} // namespace

PlayerBarCommands PlayerBarCommands::of(AppState& state)
{
    // Each closure copies this pointer and owns nothing, so the model must outlive every copy of
    // the commands.
    AppState* model = &state;
    PlayerBarCommands commands;
    commands.jumpSegment = [model](int delta) { model->jumpSegment(delta); };
    commands.stopToIn = [model] { model->stopToIn(); };
    commands.stepFrames = [model](int delta) { model->stepFrames(delta); };
    commands.saveFrameAsPNG = [model] { model->saveFrameAsPNG(); };
    commands.toggleMute = [model] { model->toggleMute(); };
    commands.toggleFullScreen = [model] { model->toggleFullScreen(); };
    return commands;
}

PlayerBar::PlayerBar(AppState& state, QWidget* parent) : PlayerBar(state, PlayerBarCommands::of(state), parent) {}

// The controls are children of the bar, so Qt deletes them with it. A command may be empty:
// refresh() disables its button, which keeps the button's action from calling an empty function.
PlayerBar::PlayerBar(AppState& state, PlayerBarCommands commands, QWidget* parent)
    : QWidget(parent),
      state_(state),
      commands_(std::move(commands)),
      progress_(new ZoomSlider(this)),
      current_(makeTime(this)),
      total_(makeTime(this)),
      previous_(makeButton(QStringLiteral("backward.end.fill"), L(QStringLiteral("上一段")), this)),
      next_(makeButton(QStringLiteral("forward.end.fill"), L(QStringLiteral("下一段")), this)),
      play_(makeButton(QStringLiteral("play.fill"), L(QStringLiteral("播放 / 暂停（空格）")), this, 30)),
      stop_(makeButton(QStringLiteral("stop.fill"), L(QStringLiteral("停止（回到入点）")), this)),
      modeSwitch_(new PlayModeSwitch(this)),
      frameBack_(makeButton(QStringLiteral("backward.frame.fill"), L(QStringLiteral("上一帧（←）")), this)),
      frameForward_(makeButton(QStringLiteral("forward.frame.fill"), L(QStringLiteral("下一帧（→）")), this)),
      saveFrame_(makeButton(QStringLiteral("camera"), L(QStringLiteral("保存当前帧为 PNG（桌面）")), this)),
      volume_(new ZoomSlider(this)),
      mute_(makeButton(QStringLiteral("speaker.wave.2.fill"), L(QStringLiteral("静音")), this)),
      fullScreen_(makeButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), L(QStringLiteral("全屏")), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 7, 10, 7);
    column->setSpacing(5);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    progress_->setFixedHeight(14);
    // The stretch factor gives the slider all the spare width; the two times keep their own.
    top->addWidget(progress_, 1);
    top->addWidget(current_);
    top->addWidget(total_);
    column->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(previous_);
    bottom->addWidget(next_);
    bottom->addWidget(play_);
    bottom->addWidget(stop_);
    modeSwitch_->setToolTip(L(QStringLiteral("播放范围：整条素材 / 当前片段（Shift+空格 临时播另一种）")));
    bottom->addWidget(modeSwitch_);
    auto* divider = new QFrame(this);
    divider->setFixedSize(1, 12);
    // A QFrame without a frame style draws nothing, so the divider is really its filled
    // background: a block 1 wide and 12 high in the palette's Window colour.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, T::line());
    divider->setPalette(dividerPalette);
    bottom->addWidget(divider);
    bottom->addWidget(frameBack_);
    bottom->addWidget(frameForward_);
    // The stretch splits the row: transport and frame steps stay left, while saving, volume, mute
    // and full screen move to the right edge.
    bottom->addStretch(1);
    bottom->addWidget(saveFrame_);
    volume_->setFixedSize(64, 18);
    volume_->setToolTip(L(QStringLiteral("音量")));
    bottom->addWidget(volume_);
    bottom->addWidget(mute_);
    bottom->addWidget(fullScreen_);
    column->addLayout(bottom);

    // These two bracket a drag, so the model knows that the seeks between them belong to one
    // scrub.
    progress_->onBegin = [this] { state_.setIsScrubbingPreview(true); };
    progress_->onEnd = [this] { state_.setIsScrubbingPreview(false); };
    progress_->onChange = [this](double fraction) { seekFraction(fraction); };
    volume_->onChange = [this](double value) { state_.setVolume(value); };

    previous_->action = [this] { commands_.jumpSegment(-1); };
    next_->action = [this] { commands_.jumpSegment(+1); };
    play_->action = [this] { state_.togglePlay(); };
    stop_->action = [this] { commands_.stopToIn(); };
    modeSwitch_->onChange = [this](AppState::PlayMode mode) { state_.setPlayMode(mode, true); };
    frameBack_->action = [this] { commands_.stepFrames(-1); };
    frameForward_->action = [this] { commands_.stepFrames(+1); };
    saveFrame_->action = [this] { commands_.saveFrameAsPNG(); };
    mute_->action = [this] { commands_.toggleMute(); };
    fullScreen_->action = [this] { commands_.toggleFullScreen(); };

    // The signals announce a change before the new value is stored, so reading here could still
    // give the old one; hence a request for later instead of a direct refresh().
    connect(&PlayheadStore::shared(), &PlayheadStore::valueWillChange, this, [this] { refreshLater_.request(); });
    connect(&state_, &AppState::objectWillChange, this, [this] { refreshLater_.request(); });
    // No signal has come yet, so this first call fills the controls and hides the bar when no
    // source is current.
    refresh();
}

// Turns a slider position into seconds: 0.25 on a clip of 8 s moves the playhead to 2 s. It uses
// the same minimum length as refresh(), so the slider comes back to the same fraction.
void PlayerBar::seekFraction(double fraction)
{
    const std::optional<SourceItem> item = state_.currentItem();
    if (!item)
        return;
    // Pause first: the preview pane turns playhead changes into player seeks only while the model
    // is not playing.
    if (state_.isPlaying())
        state_.pause();
    state_.setPlayhead(fraction * std::max(item->duration(), kShortest));
}

void PlayerBar::refresh()
{
    const std::optional<SourceItem> item = state_.currentItem();
    // Without a source the bar hides and the rest is skipped; the controls keep their old values
    // unseen.
    setVisible(item.has_value());
    if (!item)
        return;
    // The minimum also keeps the division below from dividing by zero.
    const double length = std::max(item->duration(), kShortest);
    const double playhead = PlayheadStore::shared().value();
    // The playhead may lie beyond the clip: 12 s on a clip of 10 s gives 1.2, shown as 1.0.
    progress_->setValue(std::clamp(playhead / length, 0.0, 1.0));
    current_->setText(TC::timecode(item->frameGrid(), playhead));
    total_->setText(QStringLiteral("/ ") + TC::timecode(item->frameRate(), length));

    // A jump needs another segment to go to, so one segment or none disables both buttons even
    // when the command is set.
    const bool several = item->segments.size() > 1;
    previous_->setButtonEnabled(several && bool(commands_.jumpSegment));
    next_->setButtonEnabled(several && bool(commands_.jumpSegment));
    play_->setSymbol(state_.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    stop_->setButtonEnabled(bool(commands_.stopToIn));
    modeSwitch_->setMode(state_.playMode());
    frameBack_->setButtonEnabled(bool(commands_.stepFrames));
    frameForward_->setButtonEnabled(bool(commands_.stepFrames));
    saveFrame_->setButtonEnabled(bool(commands_.saveFrameAsPNG));
    // Muting shows the slider at 0 whatever the volume is: with volume() at 0.8 it reads 0.0 while
    // muted and 0.8 again afterwards.
    volume_->setValue(state_.isMuted() ? 0.0 : state_.volume());
    mute_->setSymbol(state_.isMuted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"));
    mute_->setToolTip(state_.isMuted() ? L(QStringLiteral("取消静音")) : L(QStringLiteral("静音")));
    mute_->setButtonEnabled(bool(commands_.toggleMute));
    fullScreen_->setButtonEnabled(bool(commands_.toggleFullScreen));
}

void PlayerBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit inwards keeps the whole border inside the widget, as a pen 1 wide reaches 0.5 to
    // either side of its path.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = T::well();
    // Scales the theme's own transparency instead of replacing it: an alpha of 0.5 becomes 0.36.
    // The border's alpha below is set outright.
    fill.setAlphaF(fill.alphaF() * 0.72f);
    QColor border = T::gold();
    border.setAlphaF(0.16f);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(shape, 9, 9);
}
