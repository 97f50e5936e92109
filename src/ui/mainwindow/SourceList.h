#pragma once

#include "ui/mainwindow/SourceRow.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QUuid>
#include <vector>

class AppState;
class MarqueeOverlay;

// The scrolling list of source rows. Only the rows in and near the visible
// part exist as widgets: a row is made when it scrolls into view (and then
// asks the model for its cover) and dropped when it scrolls far out, so a
// list of thousands of clips costs no more than a screenful. Row heights are
// measured from the names alone, without widgets. The scroll bars are
// hidden; the wheel scrolls. The rubber band's overlay lies over it.
class SourceList : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 1;
    static constexpr int leadingPadding = 16;
    // Leaves the lane for the list's scrollbar.
    static constexpr int trailingPadding = 24;

    explicit SourceList(AppState& state, QWidget* parent = nullptr);

    // Shows these rows (theme, compact and selection data included), in order.
    void setRows(const QList<SourceRowItem>& rows);

    // The row widgets that exist now, in list order; the one for an id, or null.
    QList<SourceRow*> liveRows() const;
    SourceRow* rowWidget(const QUuid& id) const;
    // Where the row of that index lies in the content, in points.
    QRect rowFrame(qsizetype index) const;
    int contentHeight() const;
    // Scrolls the least that shows the whole row of that id (its top when it
    // is taller than the list); nothing for an id the list does not show.
    void revealRow(const QUuid& id);
    MarqueeOverlay* overlay() const { return overlay_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Entry {
        int y = 0;
        int height = 0;
    };
    void relayout();
    void syncRows();
    int rowWidth() const;

    AppState& state_;
    QWidget* content_;
    MarqueeOverlay* overlay_;
    QList<SourceRowItem> rows_;
    std::vector<Entry> entries_;
    // Each name's one-line advance, by id: measured once, whatever the width.
    QHash<QUuid, double> advances_;
    QHash<QUuid, SourceRow*> live_;
};
