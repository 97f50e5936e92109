#pragma once

#include "services/UpdateManifest.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class GhostButton;
class QLabel;
class UpdateChecker;

// The update badge: a gold dot and "新版本 x.y.z" in a gold capsule.
class UpdateBadge : public QAbstractButton {
    Q_OBJECT

public:
    explicit UpdateBadge(QWidget* parent = nullptr);

    // The version the badge offers, kept for its click.
    void setManifest(const UpdateManifest& manifest);
    const UpdateManifest& manifest() const { return manifest_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UpdateManifest manifest_;
};

// The first row of the main window: an 82-point band in the theme's
// background, its content 4 points above the bottom edge (the upper part
// belongs to the window's own title area). Left: the application icon, the
// brand word and the tagline; right: the update badge (only while a newer
// version is on offer) and the settings button.
class TopBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int bandHeight = 82;

    explicit TopBar(UpdateChecker& updateChecker, QWidget* parent = nullptr);

    // The settings button was clicked.
    std::function<void()> onOpenSettings;
    // The update badge was clicked, with the release it showed.
    std::function<void(const UpdateManifest&)> onShowUpdate;

    UpdateBadge* updateBadge() const { return badge_; }
    GhostButton* settingsButton() const { return settings_; }
    QLabel* iconLabel() const { return icon_; }
    QLabel* brandLabel() const { return brand_; }
    QLabel* taglineLabel() const { return tagline_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showOffer(const std::optional<UpdateManifest>& offer);

    QLabel* icon_ = nullptr;
    QLabel* brand_ = nullptr;
    QLabel* tagline_ = nullptr;
    UpdateBadge* badge_ = nullptr;
    GhostButton* settings_ = nullptr;
};
