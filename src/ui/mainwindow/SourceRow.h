#pragma once

#include "model/ModelRecords.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppState;
class RowMouseView;

// What one row of the source list shows, as the list hands it over.
struct SourceRowItem {
    QString theme; // the theme's raw identifier, to notice a theme change
    SourceItem item;
    bool compact = false;
    QList<QUuid> order; // ids of all visible rows, in list order (Shift-click)
    bool selected = false;
    bool primary = false;

    // Same id, segment count, cover count, flags and theme: the list skips
    // redrawing such a row. Status, file name and order are not compared.
    bool operator==(const SourceRowItem& other) const;
};

// The row's status text ("待导出", "已导出", "导出中", "已导出 · 无损",
// "校验失败", looked up) and its dot colour.
QString sourceRowStatusText(const SourceItem& item);
QColor sourceRowStatusColor(const SourceItem& item);

// One row of the source list: the cover with its duration badge, the file
// name (two lines at most, shortened in the middle) and the status and
// information line, on the selection fill with the current row's marker.
// An input layer (RowMouseView) covers the whole row.
class SourceRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = 7;
    static constexpr double thumbWidth = 60;
    static constexpr double thumbHeight = 34;
    static constexpr double spacing = 10;

    SourceRow(AppState& state, QWidget* parent = nullptr);

    // Takes the row's values; redraws only when they differ from the ones
    // it shows. The input layer gets the model's current selection either way.
    void setRowItem(const SourceRowItem& rowItem);
    const std::optional<SourceRowItem>& rowItem() const { return rowItem_; }
    RowMouseView* mouseView() const { return mouse_; }

    // Where the status dot's centre lies in the row.
    QPointF statusDotCentre() const;

    // The height of a row for this item at that width.
    static int heightFor(const SourceItem& item, double width);
    // The same from the name's one-line advance (nameAdvance), which does
    // not depend on the width: the list measures each name once.
    static int heightForAdvance(double nameAdvance, double width);
    static double nameAdvance(const QString& name);
    // The width the name may take in a row of that width.
    static double nameWidth(double rowWidth);
    // The file name's lines at that text width: one, or two with the
    // second shortened in the middle. Names are measured and drawn with
    // their hidden controls made visible (displayname::isolated).
    static QStringList nameLines(const QString& name, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TextBlock {
        QStringList lines;
        double width = 0;
        double contentTop = 0;
        double contentHeight = 0;
        double nameTop = 0;
        double infoTop = 0;
    };
    TextBlock textBlock() const;
    void paintThumbnail(QPainter& painter, const QRectF& frame);
    void paintInfoLine(QPainter& painter, QPointF origin, double width);

    AppState& state_;
    std::optional<SourceRowItem> rowItem_;
    RowMouseView* mouse_;
    QPixmap cover_;
    qint64 coverKey_ = 0;
};
