#pragma once

#include <QWidget>

class RegionSlot;

// The inspector column while no inspector of its own is put there: the
// panel colour, the inspector's body on top and the status footer at the
// bottom, at the footer's own height.
class InspectorSlot : public QWidget {
    Q_OBJECT

public:
    explicit InspectorSlot(QWidget* parent = nullptr);

    void setBodyView(QWidget* view);
    void setStatusFooterView(QWidget* view);
    RegionSlot* bodySlot() const { return body_; }
    RegionSlot* footerSlot() const { return footer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutColumn();

    RegionSlot* body_;
    RegionSlot* footer_;
};
