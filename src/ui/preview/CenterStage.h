#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class OnboardingView;
class PreviewPane;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// What the centre's panel holds: the preview of the current source and,
// over it while the source list is empty, the first-run guide, which fades
// in and out over 0.18 s. NOPREVIEW=1 leaves the panel clear (the guide
// still comes and goes).
class CenterStage : public QWidget {
    Q_OBJECT

public:
    static constexpr int fadeMilliseconds = 180;

    explicit CenterStage(AppState& state, QWidget* parent = nullptr);

    PreviewPane* previewPane() const { return pane_; }
    OnboardingView* onboarding() const { return onboarding_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showOnboarding(bool show, bool animated);

    PreviewPane* pane_ = nullptr;
    OnboardingView* onboarding_;
    QGraphicsOpacityEffect* fade_;
    QPointer<QPropertyAnimation> animation_;
    bool onboardingWanted_ = false;
};
