#pragma once

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <functional>

// The source list's scroll probe: it watches a scroll area and reports its
// geometry (scroll offset, content height, visible height, in points)
// whenever one of them may have changed: a scroll, a new scroll range, or a
// resize of the visible part or of the content. Each report goes to the
// scroll log and then to `onUpdate`. It draws nothing and takes no input.
class ProbeView : public QObject {
    Q_OBJECT

public:
    using Update = std::function<void(double offset, double contentHeight, double viewportHeight)>;

    ProbeView(QScrollArea* area, Update onUpdate);

    // Reads the geometry now, logs it and hands it on; nothing once the
    // area is gone.
    void report();

    // "report off=… content=… viewport=…", each cut toward zero.
    static QString reportLine(double offset, double contentHeight, double viewportHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QScrollArea> area_;
    Update onUpdate_;
};
