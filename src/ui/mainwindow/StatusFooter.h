#pragma once

#include "ui/controls/QueuedRefresh.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <QWidget>

class AppState;
class Hairline;

// The foot of the inspector column: a divider across the whole column, the
// model's status line after a glowing dot (gold while an import or an
// export runs, teal when idle), and the selection summary with the total
// length of all sources. It only reads the model.
class StatusFooter : public QWidget {
    Q_OBJECT

public:
    explicit StatusFooter(AppState& state, QWidget* parent = nullptr);

    // ---- What tests look at ----
    QColor dotColour() const;
    QString statusText() const { return status_; }
    QString summaryText() const { return summary_; }
    QString totalText() const { return total_; }
    // The status as drawn: cut in the middle to the room it has.
    QString shownStatusText() const;
    QRectF statusTextRect() const;
    QRectF dotRect() const;
    Hairline* divider() const { return divider_; }
    void refreshNow();

    // Reads a file's size text; the footer asks once per file and keeps the
    // answer, so a refresh never touches the disk again for it.
    std::function<QString(const QString&)> readFileSize;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    double statusRowTop() const;
    double summaryRowTop() const;

    QPointer<AppState> state_;
    Hairline* divider_;
    QString status_;
    QString summary_;
    QString total_;
    QHash<QString, QString> sizes_;
    bool busy_ = false;
    QueuedRefresh refreshLater_{this, [this] { refresh(); }};
};
