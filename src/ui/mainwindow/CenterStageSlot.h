#pragma once

#include <QWidget>

class Panel;
class RegionSlot;

// The centre column while no centre stage of its own is put there: a
// borderless panel 13 points inside the column that holds the preview, with
// the player bar floating over the preview's bottom edge (14 points from
// either side, 10 from the bottom, at the bar's own height).
class CenterStageSlot : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 13;
    static constexpr int playerBarSideInset = 14;
    static constexpr int playerBarBottomInset = 10;

    explicit CenterStageSlot(QWidget* parent = nullptr);

    // The preview fills the panel; the bar floats over its bottom edge.
    void setPreviewView(QWidget* view);
    void setPlayerBarView(QWidget* view);

    RegionSlot* previewSlot() const { return preview_; }
    RegionSlot* playerBarSlot() const { return playerBar_; }
    Panel* panel() const { return panel_; }

    // The player bar's place within the panel, for a bar of that height.
    static QRect playerBarRect(const QSize& panelSize, int barHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanel();

    Panel* panel_;
    RegionSlot* preview_;
    RegionSlot* playerBar_;
};
