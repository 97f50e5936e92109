#pragma once

#include "ui/controls/QueuedRefresh.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <optional>

class AppState;
class ImportButton;
class QLabel;
class QMenu;
class SearchField;
class SourceList;
class SymbolButton;
struct SourceItem;

// The source list column of the main window, top to bottom: the header (the
// title, the clip count, the trash button and the "更多" menu), the import
// button, the search field, the list of source rows and, while there are no
// sources at all, a short hint. It holds no list logic of its own: it
// filters the sources by the model's query, hands each visible source to its
// row, and sends every command to the model.
//
// Below 262 points of the model's sidebar width it is compact: the count
// without the total duration, the short import title, and rows without the
// codec and size.
//
// It redraws from the model's published values (sources, selection, current
// source, query, sidebar width) once per turn of the event loop, however
// many of them a command changed.
class Sidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr double compactBelow = 262;
    // The list scrollbar's distance from the trailing edge.
    static constexpr int scrollbarInset = 12;

    explicit Sidebar(AppState& state, QWidget* parent = nullptr);

    // The sources that match the query, in list order: the file name
    // contains the query, ignoring case; an empty query keeps all.
    static QList<SourceItem> visibleSources(const AppState& state);
    static double totalDuration(const AppState& state);
    static bool isCompact(const AppState& state);
    // The header's count text.
    static QString countText(const AppState& state);
    // "未选择", "已选 1 条 · 00:42" or "已选 3 条 · 合计 01:10" (looked up). A
    // single selected source is described itself, even when another one is
    // current (after a rubber band); without one the current source is.
    static QString selectionSummary(const AppState& state);

    // Redraws now instead of at the next turn of the event loop.
    void refresh();

    QLabel* titleLabel() const { return title_; }
    QLabel* countLabel() const { return count_; }
    SymbolButton* trashButton() const { return trash_; }
    SymbolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return moreMenu_; }
    ImportButton* importButton() const { return import_; }
    SearchField* searchField() const { return search_; }
    SourceList* list() const { return list_; }
    QWidget* emptyHint() const { return emptyHint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();

    AppState& state_;
    // The model may go before the window at the end of the process: a
    // redraw still queued then finds it gone.
    QPointer<AppState> alive_;
    QLabel* title_;
    QLabel* count_;
    SymbolButton* trash_;
    SymbolButton* more_;
    QMenu* moreMenu_;
    ImportButton* import_;
    SearchField* search_;
    SourceList* list_;
    QWidget* emptyHint_;
    // The row the keys stepped to, brought into sight at the next refresh.
    std::optional<QUuid> reveal_;
    QueuedRefresh refreshLater_{this, [this] { refresh(); }};
};
