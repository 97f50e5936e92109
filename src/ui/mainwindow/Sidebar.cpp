/*
 * Builds the source list column and keeps it in step with the model. The constructor lays out the
 * widgets once and connects the buttons and the search field to commands of the state. Change
 * signals come back through scheduleRefresh, and the queued refresh rereads the state and pushes
 * texts, visibility and row values down to the children. The static functions work out the visible
 * sources, durations and summary texts from the state alone, so they need no sidebar.
 */
#include "ui/mainwindow/Sidebar.h"

#include "model/AppState.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/mainwindow/DurationText.h"
#include "ui/controls/Icons.h"
#include "ui/mainwindow/SidebarControls.h"
#include "ui/controls/ListScroller.h"
#include "ui/controls/PlainLabel.h"
#include "ui/mainwindow/SourceList.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

namespace {

using colours::withAlpha;

// The symbol above the empty-list hint, thin and gold.
class HintSymbol : public QWidget {
public:
    // Two points taller than the 24-point symbol, which is painted from the top, so the spare room
    // lies below it.
    explicit HintSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24 + 2); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        icons::paint(painter, QStringLiteral("arrow.down.doc"), QRectF(0, 0, 24, 24), withAlpha(T::gold(), 0.55));
    }
};

} // namespace

// state_ is the reference used for all the work; alive_ watches the same object and tells refresh
// whether that reference may still be used.
Sidebar::Sidebar(AppState& state, QWidget* parent) : QWidget(parent), state_(state), alive_(&state)
{
    // Qt no longer clears the background before painting, which obliges paintEvent to fill the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 15, 16, 9);
    header->setSpacing(6);
    QFont titleFont = T::font(12.5, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    title_ = plainLabel(L(QStringLiteral("素材批次")), titleFont, T::text3(), this);
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    count_ = plainLabel(QString(), T::mono(12), T::text4(), this);
    header->addWidget(count_, 0, Qt::AlignVCenter);
    trash_ = new SymbolButton(QStringLiteral("trash"), this);
    trash_->setToolTip(L(QStringLiteral("移除选中素材（Ctrl+Backspace）")));
    header->addWidget(trash_, 0, Qt::AlignVCenter);
    more_ = new SymbolButton(QStringLiteral("ellipsis"), this);
    more_->setToolTip(L(QStringLiteral("更多")));
    header->addWidget(more_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    moreMenu_ = new QMenu(this);
    QAction* removeSelected = moreMenu_->addAction(Lmenu(QStringLiteral("移除选中")));
    QAction* clearList = moreMenu_->addAction(Lmenu(QStringLiteral("清空列表")));
    connect(removeSelected, &QAction::triggered, this, [this] { state_.removeSelected(); });
    connect(clearList, &QAction::triggered, this, [this] { state_.clearSources(); });
    // Opens the menu with its corner at the button's lower left. The position is mapped at each
    // click, since the window may have moved.
    connect(more_, &QAbstractButton::clicked, this,
            [this] { moreMenu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
    connect(trash_, &QAbstractButton::clicked, this, [this] { state_.removeSelected(); });

    // Import button.
    import_ = new ImportButton(this);
    auto* importRow = new QHBoxLayout;
    importRow->setContentsMargins(16, 0, 16, 11);
    importRow->addWidget(import_);
    column->addLayout(importRow);
    connect(import_, &QAbstractButton::clicked, this, [this] { state_.openImportPanel(); });

    // Search field, bound both ways to the model's query.
    search_ = new SearchField(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 9);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    // Filled before the connections below exist, so the first text is not sent back to the model
    // as a change.
    search_->lineEdit()->setText(state_.query());
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // This comparison and the one below end the loop between field and model. Typing "ab"
        // calls setQuery, whose signal finds "ab" already in the field and stops there.
        if (text != state_.query())
            state_.setQuery(text);
    });
    connect(&state_, &AppState::queryWillChange, this, [this](const QString& query) {
        // Compared with the signal's argument, because the model still holds the old query at this
        // moment. Setting an equal text again would also throw the cursor to the end while the
        // user types in the middle.
        if (search_->lineEdit()->text() != query)
            search_->lineEdit()->setText(query);
    });

    // The list takes the height left; while there are no sources the hint
    // sits under the search field and the spacer takes the rest.
    list_ = new SourceList(state_, this);
    // The list's own bars stay hidden; the overlay strip sits in the lane the
    // rows leave free at their trailing edge, 12 points in, so that it lies
    // clear of the column's 8-point resizer strip and can be grabbed.
    ListScroller::attach(list_, scrollbarInset);
    column->addWidget(list_, 1);

    emptyHint_ = new QWidget(this);
    auto* hint = new QVBoxLayout(emptyHint_);
    hint->setContentsMargins(0, 26, 0, 26);
    hint->setSpacing(6);
    hint->addWidget(new HintSymbol(emptyHint_), 0, Qt::AlignHCenter);
    QLabel* first = plainLabel(L(QStringLiteral("把视频或文件夹拖进窗口")), T::font(11.5), T::text2(), emptyHint_);
    QLabel* second = plainLabel(L(QStringLiteral("自动排序 · 去重 · 立即可剪")), T::font(9.5), T::text4(), emptyHint_);
    first->setAlignment(Qt::AlignHCenter);
    second->setAlignment(Qt::AlignHCenter);
    hint->addWidget(first);
    hint->addWidget(second);
    column->addWidget(emptyHint_);
    // A stretch of 0 gives way to the list's 1 while the list is shown, and takes the free height
    // once the list is hidden.
    column->addStretch(0);

    connect(&state_, &AppState::sourcesWillChange, this, &Sidebar::scheduleRefresh);
    connect(&state_, &AppState::selectionWillChange, this, &Sidebar::scheduleRefresh);
    connect(&state_, &AppState::primaryIDWillChange, this, &Sidebar::scheduleRefresh);
    connect(&state_, &AppState::queryWillChange, this, &Sidebar::scheduleRefresh);
    connect(&state_, &AppState::sidebarWidthWillChange, this, &Sidebar::scheduleRefresh);
    // Only notes the id, because the row may not be in the list until the refresh has run. A
    // second step before then replaces the first.
    connect(&state_, &AppState::steppedToSource, this, [this](const QUuid& id) {
        reveal_ = id;
        scheduleRefresh();
    });
    // Fills the column at once, without waiting for a signal or the event loop.
    refresh();
}

// Walks both lists together, which needs one pass instead of a search for each id. With sources A,
// B, C, D and ids B, D, it skips A, takes B, skips C and takes D. The ids must follow the order of
// the sources: one that is out of order or has no source would hold the position and drop those
// after it.
QList<SourceItem> Sidebar::visibleSources(const AppState& state)
{
    const QList<QUuid> ids = state.visibleSourceIDs();
    QList<SourceItem> visible;
    visible.reserve(ids.size());
    qsizetype next = 0;
    // Both lists are in list order.
    for (const SourceItem& item : state.sources())
        if (next < ids.size() && item.id() == ids[next]) {
            visible.append(item);
            ++next;
        }
    return visible;
}

// Sums the full duration of all sources, including those the query hides; selectionSummary adds up
// activeDuration instead.
double Sidebar::totalDuration(const AppState& state)
{
    double total = 0;
    for (const SourceItem& item : state.sources())
        total += item.duration();
    return total;
}

bool Sidebar::isCompact(const AppState& state)
{
    // The comparison is strict: at exactly 262 the full form is shown.
    return state.sidebarWidth() < compactBelow;
}

QString Sidebar::countText(const AppState& state)
{
    // Counts all sources, not the filtered ones: 12 sources of which 3 match the query still read
    // as 12.
    const int count = int(state.sources().size());
    if (isCompact(state))
        return Lf(QStringLiteral("%d 条"), count);
    return Lf(QStringLiteral("%d 条 · %@"), count, durationText(totalDuration(state)));
}

QString Sidebar::selectionSummary(const AppState& state)
{
    const QList<SourceItem> selected = state.selectedItems();
    if (state.selection().isEmpty())
        return L(QStringLiteral("未选择"));
    // One selected id can come without a selected item, in which case the current source is
    // described. With neither, the code goes on to the summed form below.
    if (state.selection().size() == 1) {
        std::optional<SourceItem> described;
        if (!selected.isEmpty())
            described = selected.first();
        else
            described = state.currentItem();
        if (described)
            return Lf(QStringLiteral("已选 1 条 · %@"), durationText(described->activeDuration()));
    }
    // The total comes from the items found, the count from the selection itself, so an id without
    // an item is counted but adds no time.
    double total = 0;
    for (const SourceItem& item : selected)
        total += item.activeDuration();
    return Lf(QStringLiteral("已选 %d 条 · 合计 %@"), int(state.selection().size()), durationText(total));
}

void Sidebar::scheduleRefresh()
{
    // The model tells before it stores: read it once the change is in.
    refreshLater_.request();
}

void Sidebar::refresh()
{
    // Must stay ahead of the first use of state_, a plain reference that gives no sign when the
    // model is gone.
    if (!alive_)
        return;
    const bool compact = isCompact(state_);
    // Looks at the whole list, not the filtered one, so a query without matches leaves an empty
    // list in place and does not bring up the import hint.
    const bool empty = state_.sources().isEmpty();
    count_->setText(countText(state_));
    trash_->setEnabled(!empty);
    import_->setCompact(compact);
    emptyHint_->setVisible(empty);
    list_->setVisible(!empty);

    const QList<SourceItem> visible = visibleSources(state_);
    // Each row gets the ids of all visible rows in order. QList shares its data until written to,
    // so the copies in the rows stay cheap.
    QList<QUuid> order;
    order.reserve(visible.size());
    for (const SourceItem& item : visible)
        order.append(item.id());
    // The theme is part of the row values, so a new theme changes them even when the source is the
    // same.
    const QString theme = ThemeStore::shared().id().rawValue();
    const QSet<QUuid>& selection = state_.selection();
    const std::optional<QUuid>& primary = state_.primaryID();
    QList<SourceRowItem> rows;
    rows.reserve(visible.size());
    for (const SourceItem& item : visible)
        rows.append(SourceRowItem{theme, item, compact, order, selection.contains(item.id()),
                                  primary && *primary == item.id()});
    list_->setRows(rows);
    // Runs after setRows, because the wanted row may have arrived only with these rows. It is then
    // cleared, so that later refreshes do not scroll back to it.
    if (reveal_) {
        list_->revealRow(*reveal_);
        reveal_.reset();
    }
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Covers the full rectangle, as the opaque paint attribute set in the constructor demands.
    painter.fillRect(rect(), T::panel());
}
