#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>

// The progress of a running export batch: a 3-point bar (a faint track and
// a gold fill, never narrower than 4 points) and under it "导出中" with the
// counter "done/total".
class ExportProgressView : public QWidget {
    Q_OBJECT

public:
    explicit ExportProgressView(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setCounts(int64_t done, int64_t total);
    double fraction() const;
    QString counterText() const;
    // The bar's and the fill's rectangles, for tests.
    QRectF barRect() const;
    QRectF fillRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    int64_t done_ = 0;
    int64_t total_ = 0;
};

// "取消导出": the gold text across the full width on a faint gold rounded
// rectangle.
class CancelExportButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CancelExportButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
