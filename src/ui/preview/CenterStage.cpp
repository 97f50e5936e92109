/*
 * Stacks the guide over the preview at full size and turns changes of the source list into fades
 * of the guide. onboardingWanted_ holds the latest goal, which both a repeated request and the end
 * of a fade check.
 */
#include "ui/preview/CenterStage.h"

#include "model/AppState.h"
#include "ui/preview/OnboardingView.h"
#include "ui/preview/PreviewPane.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

CenterStage::CenterStage(AppState& state, QWidget* parent)
    : QWidget(parent), onboarding_(new OnboardingView(state, this)), fade_(new QGraphicsOpacityEffect(onboarding_))
{
    setObjectName(QStringLiteral("centerStage"));
    if (qEnvironmentVariable("NOPREVIEW") != QLatin1String("1"))
        pane_ = new PreviewPane(state, this);
    onboarding_->setGraphicsEffect(fade_);
    // The pane is created after the guide and would otherwise lie on top of it.
    onboarding_->raise();
    showOnboarding(state.sources().isEmpty(), false);
    connect(&state, &AppState::sourcesWillChange, this,
            [this](const QList<SourceItem>& next) { showOnboarding(next.isEmpty(), true); });
}

void CenterStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (pane_)
        pane_->setGeometry(rect());
    onboarding_->setGeometry(rect());
}

void CenterStage::showOnboarding(bool show, bool animated)
{
    // The constructor's unanimated call must pass even when the flag already matches, because it
    // sets the first opacity and visibility.
    if (show == onboardingWanted_ && animated)
        return;
    onboardingWanted_ = show;
    if (animation_)
        animation_->stop();
    if (!animated) {
        fade_->setOpacity(show ? 1.0 : 0.0);
        onboarding_->setVisible(show);
        return;
    }
    onboarding_->show();
    auto* animation = new QPropertyAnimation(fade_, "opacity", this);
    animation->setDuration(fadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Starting from the current opacity lets a fade that is reversed halfway turn round without a
    // jump.
    animation->setStartValue(fade_->opacity());
    animation->setEndValue(show ? 1.0 : 0.0);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        // The guide stays visible until a fade-out ends, then is hidden so that it no longer
        // covers the pane for the mouse.
        if (!onboardingWanted_)
            onboarding_->hide();
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
