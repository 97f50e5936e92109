#pragma once

#include <QPointer>
#include <QWidget>

// A place in a container for one view of another part of the window. The
// container gives the slot its size and place; the view fills the slot and
// never decides its size. Until a view is put in, a placeholder stands there.
class RegionSlot : public QWidget {
    Q_OBJECT

public:
    // `placeholder` may be null (an empty, transparent slot).
    explicit RegionSlot(QWidget* placeholder, QWidget* parent = nullptr);

    // Puts `view` in the slot (the slot takes it), deleting what stood there
    // before. Null puts nothing there.
    void setView(QWidget* view);
    QWidget* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> view_;
};
