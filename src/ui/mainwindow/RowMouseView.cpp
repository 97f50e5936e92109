/*
 * Turns mouse presses on a source row into selection, a context menu and the commands behind it.
 * The row's owner pushes values and callbacks in through setFields, and presses and menu actions
 * work from that copy, so the model is not touched directly here. A left press goes to the
 * selection callback, while a right press selects where needed and builds its menu from
 * rowMenuEntries. The four action methods run the same commands on the current values without a
 * menu.
 */
#include "ui/mainwindow/RowMouseView.h"

#include "diagnostics/StallWatch.h"
#include "store/DisplayName.h"
#include "system/FileReveal.h"
#include "ui/controls/PlainToolTip.h"
#include "ui/controls/WindowEdge.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

// The menu deletes itself when it closes; the QPointer then reads null instead of dangling.
QPointer<QMenu>& lastMenuPointer()
{
    static QPointer<QMenu> menu;
    return menu;
}

// A row of a multiple selection reveals the whole selection; any other row
// itself.
QStringList revealPaths(const RowMouseView::Fields& fields)
{
    // The path list must have entries too: with a count of 3 but no paths, the row falls back to
    // its own path rather than handing on an empty list.
    if (fields.isSelected && fields.selectedCount > 1 && !fields.selectedPaths.isEmpty())
        return fields.selectedPaths;
    return {fields.path};
}

} // namespace

QList<RowMenuEntry> rowMenuEntries(bool isSelected, int selectedCount, const QString& displayName)
{
    using A = RowMenuEntry::Action;
    // A row outside the selection acts on itself alone: with 3 rows selected, a press on a fourth
    // gives the single-row titles.
    const bool multiple = isSelected && selectedCount >= 2;
    const QString count = QString::number(selectedCount);
    QList<RowMenuEntry> entries;
    entries.append({multiple ? QStringLiteral("在文件管理器中显示选中的 ") + count + QStringLiteral(" 项")
                             : QStringLiteral("在文件管理器中显示"),
                    A::reveal});
    // A default-constructed entry is a separator, because that is the default of its action.
    entries.append(RowMenuEntry{});
    if (multiple)
        entries.append({QStringLiteral("移除选中的 ") + count + QStringLiteral(" 条"), A::removeSelected});
    else
        entries.append({QStringLiteral("移除「") + displayName + QStringLiteral("」"), A::remove});
    entries.append(RowMenuEntry{});
    entries.append({QStringLiteral("清空列表"), A::clear});
    return entries;
}

RowMouseView::RowMouseView(QWidget* parent) : QWidget(parent)
{
    // The layer lies over the row, so it must not erase what is drawn beneath it.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void RowMouseView::setFields(Fields fields)
{
    fields_ = std::move(fields);
    // Read from fields_, since the parameter has just been moved from.
    rowID_ = fields_.rowID;
    // The file name exactly as it is, in every language, never read as markup.
    const QString tip = plainToolTip(fields_.name);
    // setToolTip sends a change event even for an equal text, so a refresh that keeps the name
    // skips it.
    if (toolTip() != tip)
        setToolTip(tip);
}

QString RowMouseView::breadcrumb(const QString& displayName)
{
    return QStringLiteral("点击列表行 ") + displayName.left(24);
}

QWidget* RowMouseView::lastMenu()
{
    return lastMenuPointer();
}

void RowMouseView::mousePressEvent(QMouseEvent* event)
{
    // Must come first, so that a press at the window's edge neither selects nor opens a menu.
    if (passesToWindowEdge(event, this))
        return;
    if (event->button() == Qt::RightButton) {
        rightPress(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    StallWatch::log(breadcrumb(fields_.name));
    // Stored before the callback runs, because the callback may remove this row; after it only the
    // event is touched.
    dragStart_ = QPointF(mapTo(window(), event->position().toPoint()));
    // The handler may refresh or even remove this row: take a copy.
    if (const auto onSelect = fields_.onSelect)
        onSelect(event->modifiers());
    event->accept();
}

void RowMouseView::mouseReleaseEvent(QMouseEvent* event)
{
    dragStart_.reset();
    event->accept();
}

void RowMouseView::rightPress(QMouseEvent* event)
{
    event->accept();
    // The menu is built from the values as they were at the press; the
    // selection below reaches this view only with its next refresh.
    const Fields at = fields_;
    // A row inside a multiple selection is left alone, so that the menu's group commands keep
    // their group.
    if (!(at.isSelected && at.selectedCount > 1) && at.onSelect)
        at.onSelect(Qt::NoModifier);
    // With this variable set to 1, a right press still selects but opens no menu.
    if (qEnvironmentVariable("TARNELL_NOTMENU") == QLatin1String("1"))
        return;

    // Owned by the window and not by the row, so the menu outlives a row that is removed while it
    // is open.
    auto* menu = new QMenu(window());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RowMenuEntry& entry :
         rowMenuEntries(at.isSelected, at.selectedCount, displayname::forMenu(at.name))) {
        if (entry.action == RowMenuEntry::Action::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        // Copies: the row may be gone (scrolled away, removed) by the time
        // the item is chosen.
        switch (entry.action) {
        case RowMenuEntry::Action::reveal:
            QObject::connect(action, &QAction::triggered, menu,
                             [paths = revealPaths(at)] { filereveal::revealInFileManager(paths); });
            break;
        case RowMenuEntry::Action::remove:
            // Calling an empty std::function throws, so the copied callback is tested before it
            // runs.
            QObject::connect(action, &QAction::triggered, menu, [run = at.onRemove] { if (run) run(); });
            break;
        case RowMenuEntry::Action::removeSelected:
            QObject::connect(action, &QAction::triggered, menu, [run = at.onRemoveSelected] { if (run) run(); });
            break;
        case RowMenuEntry::Action::clear:
            QObject::connect(action, &QAction::triggered, menu, [run = at.onClearAll] { if (run) run(); });
            break;
        case RowMenuEntry::Action::separator:
            break;
        }
    }
    lastMenuPointer() = menu;
    // popup returns at once, so this handler ends while the menu is still open.
    menu->popup(event->globalPosition().toPoint());
}

// Uses the fields as they are now, unlike the menu items, which keep the values of the press.
void RowMouseView::revealAction()
{
    filereveal::revealInFileManager(revealPaths(fields_));
}

void RowMouseView::removeAction()
{
    if (fields_.onRemove)
        fields_.onRemove();
}

void RowMouseView::removeSelectedAction()
{
    if (fields_.onRemoveSelected)
        fields_.onRemoveSelected();
}

void RowMouseView::clearAction()
{
    if (fields_.onClearAll)
        fields_.onClearAll();
}
