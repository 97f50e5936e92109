/*
 * Builds the export column once and afterwards only updates it. Signals from the model and the
 * preferences lead to scheduleRefresh(), which queues a single refresh() that reads the current
 * state and rewrites labels, enabled states, progress and recent exports. Clicks go the other way,
 * straight to the model or to a menu, and the column changes only when the resulting signals come
 * back. The model is held through a QPointer, so the handlers test it before use.
 */
#include "ui/mainwindow/Inspector.h"

#include "model/AppState.h"
#include "system/FileReveal.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/mainwindow/ExportProgress.h"
#include "ui/controls/GhostWideButton.h"
#include "ui/mainwindow/InspectorLabels.h"
#include "ui/mainwindow/InspectorMenus.h"
#include "ui/controls/PillMenu.h"
#include "ui/controls/PlainLabel.h"
#include "ui/mainwindow/RecentExportsList.h"
#include "ui/controls/SectionTitle.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr int kPadX = 15;
constexpr int kPadTop = 13;
constexpr int kSpacing = 10;
constexpr double kDisabledOpacity = 0.45;

// The opacity effect is created on the first call and reused afterwards. The button owns it, and
// drawnOpacity() reads it back.
void setEnabledAndDimmed(QWidget* button, bool enabled)
{
    button->setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : kDisabledOpacity);
}

} // namespace

Inspector::Inspector(AppState& state, QWidget* parent)
    : QWidget(parent), state_(&state), menus_(new InspectorMenus(this))
{
    revealFile = [](const QString& path) { filereveal::revealInFileManager({path}); };
    // exec() blocks until the menu closes, so the show functions can dispose of the menu right
    // after the call.
    popUp = [](QMenu& menu) { menu.exec(QCursor::pos()); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadX, kPadTop, kPadX, 0);
    column->setSpacing(kSpacing);

    column->addWidget(new SectionTitle(L(QStringLiteral("导出")), std::nullopt, this));
    // Both pills start with an empty value; the refresh() at the end of the constructor fills them
    // in.
    destination_ = new PillMenu(L(QStringLiteral("位置")), QString(), [this] { showDestinationMenu(); }, this);
    naming_ = new PillMenu(L(QStringLiteral("命名")), QString(), [this] { showNamingMenu(); }, this);
    column->addWidget(destination_);
    column->addWidget(naming_);

    exportButton_ = new GhostWideButton(QString(), this);
    exportAllButton_ = new GhostWideButton(QString(), this);
    column->addWidget(exportButton_);
    column->addWidget(exportAllButton_);
    connect(exportButton_, &QAbstractButton::clicked, this, &Inspector::exportFirstButton);
    connect(exportAllButton_, &QAbstractButton::clicked, this, [this] {
        if (state_)
            state_->exportAll();
    });

    progress_ = new ExportProgressView(this);
    progress_->setLabel(L(QStringLiteral("导出中")));
    cancel_ = new CancelExportButton(L(QStringLiteral("取消导出")), this);
    column->addWidget(progress_);
    column->addWidget(cancel_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (state_)
            state_->cancelExport();
    });

    // The section title sits a little further down than the column's spacing.
    auto* titleBox = new QWidget(this);
    auto* titleLayout = new QVBoxLayout(titleBox);
    titleLayout->setContentsMargins(0, 6, 0, 0);
    recentTitle_ = new SectionTitle(L(QStringLiteral("最近导出")), std::nullopt, titleBox);
    titleLayout->addWidget(recentTitle_);
    column->addWidget(titleBox);

    auto* recentArea = new QWidget(this);
    auto* recentLayout = new QVBoxLayout(recentArea);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    recentLayout->setSpacing(0);
    placeholder_ = plainLabel(L(QStringLiteral("导出的文件会出现在这里")), T::font(10.5), T::text3(), recentArea);
    placeholder_->setContentsMargins(0, 2, 0, 0);
    recent_ = new RecentExportsList(recentArea);
    // Looks up revealFile at click time, so a function assigned after construction takes effect.
    recent_->onReveal = [this](const QString& path) {
        if (revealFile)
            revealFile(path);
    };
    recentLayout->addWidget(placeholder_, 0, Qt::AlignTop);
    recentLayout->addWidget(recent_, 1);
    // The stretch gives this area all the height the rows above leave over.
    column->addWidget(recentArea, 1);

    AppState* model = &state;
    // The slot takes no arguments, so the values the signals announce are dropped and read from
    // the model later.
    connect(model, &AppState::selectionWillChange, this, &Inspector::scheduleRefresh);
    connect(model, &AppState::sourcesWillChange, this, &Inspector::scheduleRefresh);
    connect(model, &AppState::primaryIDWillChange, this, &Inspector::scheduleRefresh);
    connect(model, &AppState::isBusyWillChange, this, &Inspector::scheduleRefresh);
    connect(model, &AppState::exportDoneWillChange, this, &Inspector::scheduleRefresh);
    connect(model, &AppState::exportTotalWillChange, this, &Inspector::scheduleRefresh);
    // The flag tells the queued refresh that the rows need rebuilding; other signals leave them
    // alone.
    connect(model, &AppState::recentExportsWillChange, this, [this] {
        recentChanged_ = true;
        scheduleRefresh();
    });
    connect(&PrefsStore::shared(), &PrefsStore::prefsChanged, this, &Inspector::scheduleRefresh);
    // Fills the column before it is first shown. recentChanged_ starts out true, so this pass
    // loads the recent exports too.
    refresh();
}

Inspector::~Inspector() = default;

// A button that was never passed to setEnabledAndDimmed() has no effect and counts as fully
// opaque.
double Inspector::drawnOpacity(const QWidget* button)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(button->graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

// The menu is built anew for each click and deleted once control is back in the event loop. A
// replacement for popUp must therefore not keep the menu beyond its own call.
void Inspector::showDestinationMenu()
{
    QMenu* menu = menus_->buildDestinationMenu(this);
    if (popUp)
        popUp(*menu);
    menu->deleteLater();
}

void Inspector::showNamingMenu()
{
    QMenu* menu = menus_->buildNamingMenu(this);
    if (popUp)
        popUp(*menu);
    menu->deleteLater();
}

// The threshold of two matches the one in refresh() that chooses the button's text; change both
// together, or the button will do something other than it says. A single selected clip counts as
// the current one.
void Inspector::exportFirstButton()
{
    if (!state_)
        return;
    if (state_->selection().size() >= 2)
        state_->exportSelected();
    else
        state_->exportCurrent();
}

void Inspector::scheduleRefresh()
{
    // The model announces a change before it stores it: read it on the next
    // turn of the loop, once for a burst of changes.
    refreshLater_.request();
}

void Inspector::refreshNow()
{
    refresh();
}

// The preferences come first because they do not depend on the model: the pills stay right even
// after the model is gone, while everything below the check needs it.
void Inspector::refresh()
{
    const Prefs prefs = PrefsStore::shared().prefs();
    destination_->setValue(L(inspectorlabels::destinationLabel(prefs)));
    naming_->setValue(L(inspectorlabels::namingLabel(prefs)));
    if (!state_)
        return;

    const qsizetype selected = state_->selection().size();
    if (selected >= 2) {
        exportButton_->setText(Lf(QStringLiteral("导出选中片段（%d）"), selected));
        setEnabledAndDimmed(exportButton_, true);
    } else {
        exportButton_->setText(L(QStringLiteral("导出当前片段")));
        // With fewer than two clips selected the button acts on the current item, so it is dimmed
        // when there is none.
        setEnabledAndDimmed(exportButton_, state_->currentItem().has_value());
    }
    const qsizetype sourceCount = state_->sources().size();
    exportAllButton_->setText(Lf(QStringLiteral("导出全部（%d）"), sourceCount));
    setEnabledAndDimmed(exportAllButton_, sourceCount > 0);

    // Tests for a running export, not for the model being busy, since an import makes it busy as
    // well.
    const bool exporting = state_->isExporting();
    progress_->setCounts(state_->exportDone(), state_->exportTotal());
    progress_->setVisible(exporting);
    cancel_->setVisible(exporting);

    // Every step of an export's counter ends up in refresh(); the flag keeps those steps from
    // rebuilding the list of recent exports. The placeholder and the list take turns: exactly one
    // of them is set visible.
    if (recentChanged_) {
        recentChanged_ = false;
        const QList<ExportRecord>& records = state_->recentExports();
        recent_->setRecords(records);
        placeholder_->setVisible(records.isEmpty());
        recent_->setVisible(!records.isEmpty());
    }
}
