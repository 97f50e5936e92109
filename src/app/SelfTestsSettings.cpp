/*
 * Exercises the preference resets, the reset menu, the window list and the panel resizers inside
 * the running application and prints tagged lines with the findings. Tests that need the event
 * loop queue their steps on the harness's scheduler; where a size is compared, the first step
 * queues the second, so "before" is printed ahead of "after". harness.terminate() follows the last
 * line. The tests that need a visible window return without that call when there is none, and the
 * application keeps running.
 */
#include "app/SelfTestsSettings.h"

#include "app/AppDelegate.h"
#include "app/HookOutput.h"
#include "app/HookWindows.h"
#include "app/MainWindowLayout.h"
#include "app/SelfTestSteps.h"
#include "app/WindowPlacement.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/settings/ResetMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace selftests {
namespace {

constexpr QSize kProbeWindowSize{1400, 900};
constexpr double kBeforeSeconds = 0.5;
constexpr double kAfterSeconds = 0.6;
constexpr double kWindowListSeconds = 1.0;
constexpr double kSaveWidthSeconds = 1.2; // the model's debounce is 0.4 s
constexpr double kSavedInspectorWidth = 377;
constexpr int kProbeFrom = -8;
constexpr int kProbeTo = 10;

QString verdict(bool pass)
{
    return pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void writeField(PrefsStore& store, const std::function<void(Prefs&)>& change)
{
    // The edit is made on a copy and stored whole, so the fields that `change` leaves alone keep
    // their values. `change` must not write to the store itself, as this copy would put the old
    // values back.
    Prefs prefs = store.prefs();
    change(prefs);
    store.setPrefs(prefs);
}

// Runs `step` with the window after the delay, if the window is still there.
void laterWithWindow(const Harness& harness, double seconds, QWidget* window, std::function<void(QWidget*)> step)
{
    // The lambda keeps its own copy of the harness and owns the step, because the caller has
    // returned by the time it runs.
    harness.scheduler->after(seconds, harness.context, [window = QPointer<QWidget>(window), step = std::move(step),
                                                        harness] {
        step(window);
    });
}

// The offsets around x at which the window's content shows a panel resizer.
QString resizerHits(QWidget* window, double x, double y)
{
    QStringList hits;
    for (int i = kProbeFrom; i <= kProbeTo; ++i) {
        const QPoint global(qRound(x + i), qRound(y));
        // childAt takes coordinates local to the window and gives null where no child lies, hence
        // the conversion and the null test. The resizer is recognised by its class name, so
        // renaming that class would empty the list without any error.
        const QWidget* hit = window->childAt(window->mapFromGlobal(global));
        if (hit != nullptr && QString::fromLatin1(hit->metaObject()->className()).contains("SidebarResizer"))
            hits.append(QString::number(i));
    }
    return u'[' + hits.join(QStringLiteral(", ")) + u']';
}

} // namespace

ResetMenuCoordinator*& resetMenuTestCoordinator()
{
    static ResetMenuCoordinator* coordinator = nullptr;
    return coordinator;
}

void resetTest(const Harness& harness)
{
    PrefsStore& store = PrefsStore::shared();
    // The first four writes are fields the settings-only reset must keep, the last two are fields
    // it must put back. A value equal to its default would prove nothing, so check these values
    // when a default in Prefs changes.
    writeField(store, [](Prefs& p) { p.theme = QStringLiteral("contrast"); });
    writeField(store, [](Prefs& p) { p.language = QStringLiteral("en"); });
    writeField(store, [](Prefs& p) { p.playMode = QStringLiteral("whole"); });
    writeField(store, [](Prefs& p) { p.playheadFollowsHandle = false; });
    writeField(store, [](Prefs& p) { p.nameTemplate = QStringLiteral("X"); });
    writeField(store, [](Prefs& p) { p.concurrency = 9; });

    store.resetSettings();
    const Prefs defaults;
    const Prefs kept = store.prefs();
    const bool keep = kept.theme == QStringLiteral("contrast") && kept.language == QStringLiteral("en")
                      && kept.playMode == QStringLiteral("whole") && !kept.playheadFollowsHandle;
    const bool reset = kept.nameTemplate == defaults.nameTemplate && kept.concurrency == defaults.concurrency;
    harness.out(QStringLiteral("RESETTEST settingsOnly keep=") + verdict(keep) + QStringLiteral(" reset=")
                + verdict(reset));

    // Has to follow the settings-only check, whose kept values it clears. Theme and play mode,
    // which survived the first reset, must now be back at their defaults.
    store.resetAll();
    const Prefs after = store.prefs();
    harness.out(QStringLiteral("RESETTEST full=")
                + verdict(after.theme == defaults.theme && after.playMode == defaults.playMode));
    harness.terminate();
}

// Resizes at once, prints and resets the layout after 0.5 s, then prints again and ends 0.6 s
// later, about 1.1 s after the start.
void layoutResetSequence(const Harness& harness)
{
    QWidget* window = hookwindows::firstVisibleTitledWindow();
    if (window == nullptr)
        return;
    windowplacement::setContentSize(window, kProbeWindowSize);
    laterWithWindow(harness, kBeforeSeconds, window, [harness](QWidget* chosen) {
        harness.out(QStringLiteral("RESETTEST before content=") + hookwindows::contentSizeText(chosen));
        resetMainWindowLayout();
        laterWithWindow(harness, kAfterSeconds, chosen, [harness](QWidget* same) {
            harness.out(QStringLiteral("RESETTEST after content=") + hookwindows::contentSizeText(same));
            harness.terminate();
        });
    });
}

void resetMenuTest(const Harness& harness)
{
    // The coordinator the settings window's button would make: the shared
    // store, the theme reload and the window re-layout of the application.
    auto* coordinator = new ResetMenuCoordinator();
    coordinator->store = &PrefsStore::shared();
    coordinator->reloadTheme = [] { ThemeStore::shared().load(); };
    coordinator->resetMainWindowLayout = [] { resetMainWindowLayout(); };
    // On a first run this deletes null, which does nothing. On a later one the old coordinator's
    // destroyed signal also schedules its menu for deletion. Nothing may read the slot before the
    // next line refills it.
    delete resetMenuTestCoordinator();
    resetMenuTestCoordinator() = coordinator;
    QMenu* menu = coordinator->makeMenu();
    QObject::connect(coordinator, &QObject::destroyed, menu, &QObject::deleteLater);

    // The titles as the menu shows them: a doubled "&" is one "&" on screen.
    for (const QAction* item : menu->actions())
        if (!item->isSeparator())
            harness.out(QStringLiteral("RESETMENU item=") + QString(item->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));

    QWidget* window = hookwindows::firstVisibleTitledWindow();
    if (window == nullptr)
        return;
    windowplacement::setContentSize(window, kProbeWindowSize);
    // The menu may be deleted before the delayed step runs; the QPointer then reads as null and
    // the step finds no item.
    const QPointer<QMenu> heldMenu(menu);
    laterWithWindow(harness, kBeforeSeconds, window, [harness, heldMenu](QWidget* chosen) {
        harness.out(QStringLiteral("RESETMENU before=") + hookwindows::contentSizeText(chosen));
        // Looked up by object name, which a translated title does not affect, and among direct
        // children only, so actions owned by a submenu are not considered.
        QAction* item = heldMenu ? heldMenu->findChild<QAction*>(ResetMenuCoordinator::layoutOnlyItemName,
                                                                 Qt::FindDirectChildrenOnly)
                                 : nullptr;
        if (item != nullptr) {
            // An item's action reaches its target only while the item is
            // enabled, as a click would; a disabled one is run on the target.
            const bool sent = item->isEnabled() && resetMenuTestCoordinator() != nullptr;
            if (sent)
                item->trigger();
            harness.out(QStringLiteral("RESETMENU sendAction=") + boolText(sent) + QStringLiteral(" target=")
                        + QString::fromLatin1(ResetMenuCoordinator::staticMetaObject.className()));
            // With the item disabled the layout reset is called directly, so the size printed
            // afterwards still shows its effect; sendAction tells which way was taken.
            if (!sent && resetMenuTestCoordinator() != nullptr)
                resetMenuTestCoordinator()->layoutOnly();
        }
        laterWithWindow(harness, kAfterSeconds, chosen, [harness](QWidget* same) {
            harness.out(QStringLiteral("RESETMENU after=") + hookwindows::contentSizeText(same));
            harness.terminate();
        });
    });
}

void windowListTest(const Harness& harness)
{
    AppDelegate::openSettings();
    harness.scheduler->after(kWindowListSeconds, harness.context, [harness] {
        const QList<QWidget*> windows = hookwindows::applicationWindows();
        harness.out(QStringLiteral("WINDOWS ") + QString::number(windows.size()) + u':');
        for (const QWidget* window : windows)
            harness.out(QStringLiteral("  title=") + window->windowTitle() + QStringLiteral(" visible=")
                        + boolText(window->isVisible()));
        harness.terminate();
    });
}

void saveWidthTest(const Harness& harness)
{
    // The closing step waits 1.2 s, three times the 0.4 s debounce, so the delayed save gets its
    // turn before the application ends.
    if (AppState* model = steps::modelOf(harness))
        model->scheduleWidthSave(false, kSavedInspectorWidth);
    // The closing line and the end come whether or not there was a model.
    harness.scheduler->after(kSaveWidthSeconds, harness.context, [harness] {
        harness.err(QStringLiteral("SAVEWIDTH done"));
        harness.terminate();
    });
}

void resizerProbe(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    QWidget* window = hookwindows::firstVisibleWindow();
    if (model == nullptr || window == nullptr)
        return;
    const QRect frame = window->frameGeometry();
    const double middleY = frame.y() + frame.height() / 2.0;
    const double contentH = windowplacement::contentSize(window).height();
    // The inspector's edge is measured from the window's right side: with the frame at x = 100,
    // 1400 wide and an inspector of 377, the edge is at 1123 and the probe covers 1115 to 1133.
    harness.err(QStringLiteral("RESIZEDBG ") + L(QStringLiteral("右栏")) + QStringLiteral(" 命中偏移=")
                + resizerHits(window, frame.x() + frame.width() - model->inspectorWidth(), middleY));
    harness.err(QStringLiteral("RESIZEDBG ") + L(QStringLiteral("左栏")) + QStringLiteral(" 命中偏移=")
                + resizerHits(window, frame.x() + model->sidebarWidth(), middleY));
    const QRectF shown = hookwindows::frameBottomLeft(window);
    using devhooks::plainNumber;
    harness.err(QStringLiteral("RESIZEDBG 窗口=(") + plainNumber(shown.x()) + QStringLiteral(", ")
                + plainNumber(shown.y()) + QStringLiteral(", ") + plainNumber(shown.width()) + QStringLiteral(", ")
                + plainNumber(shown.height()) + QStringLiteral(") 侧栏=") + plainNumber(model->sidebarWidth())
                + QStringLiteral(" 右栏=") + plainNumber(model->inspectorWidth()) + QStringLiteral(" contentH=")
                + plainNumber(contentH));
    harness.terminate();
}

} // namespace selftests
