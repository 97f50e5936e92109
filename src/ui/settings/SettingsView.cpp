/*
 * Builds the settings window and keeps its content in step with the stores. Changes of page,
 * language or theme go through a queued refresh to rebuild, which replaces the whole content tree
 * and asks buildPage for the current page. What must survive a rebuild, such as the template
 * model, belongs to the view and not to the content. Showing and hiding the view move the shortcut
 * gate, and showing also applies requested pages. The window function wraps one view and adds the
 * closing keys.
 */
#include "ui/settings/SettingsView.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "system/FileReveal.h"
#include "ui/controls/PlainLabel.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/DataPage.h"
#include "ui/settings/ExportPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/NamingSection.h"
#include "ui/settings/ResetMenu.h"
#include "ui/settings/SettingsNav.h"
#include "ui/settings/SettingsSidebar.h"
#include "ui/settings/SettingsSlots.h"
#include "ui/settings/ShortcutGate.h"
#include "ui/settings/ShortcutsPage.h"
#include "ui/settings/TemplateModel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const char* const kPageVariable = "QUENBY_SETTINGSPAGE";

// A strip with a one-point line along its top or bottom edge, drawn over
// its content (the header's lower edge, the reset bar's upper edge).
class EdgedStrip : public QWidget {
public:
    EdgedStrip(bool lineAtTop, QWidget* parent) : QWidget(parent), top_(lineAtTop) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, top_ ? 0 : height() - 1, width(), 1), T::line());
    }

private:
    bool top_;
};

// The one-point rule between the sidebar and the content.
class VerticalRule : public QWidget {
public:
    explicit VerticalRule(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), T::line());
    }
};

// A page's vertical block of the given spacing.
QWidget* block(int spacing, QWidget* parent, std::initializer_list<QWidget*> children = {})
{
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* child : children)
        column->addWidget(child);
    return widget;
}

// Notes whether a pop-up was open when the current Esc was pressed; the
// release of the key clears it.
class EscapeGuard : public QObject {
public:
    using QObject::QObject;

    bool closedPopup() const { return popupAtPress_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        // The cast holds because Qt delivers all three of these event types as QKeyEvent.
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape)
            return false;
        if (type == QEvent::KeyRelease) {
            // A held key may send repeated releases. Ignoring them keeps the flag up until the key
            // is really let go, so holding the Esc that closed a list does not go on to close the
            // window.
            if (!key->isAutoRepeat())
                popupAtPress_ = false;
        } else if (QApplication::activePopupWidget() != nullptr) {
            // The flag is raised here but not lowered when no pop-up is found: one press passes
            // the filter several times, and the pop-up may already be gone at a later pass.
            popupAtPress_ = true;
        }
        // The filter only watches; returning true would keep the key from the pop-up and from the
        // shortcut.
        return false;
    }

private:
    bool popupAtPress_ = false;
};

} // namespace

SettingsView::SettingsView(QWidget* parent) : SettingsView(SettingsStores::shared(), parent) {}

SettingsView::SettingsView(const SettingsStores& stores, QWidget* parent)
    : QWidget(parent), stores_(stores), tpl_(new TemplateModel(stores.prefs->prefs().nameTemplate, this)),
      refresh_(this, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("settingsView"));
    setFixedSize(width, height);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The field writes the template as the user types; a template changed
    // anywhere else comes back into the field.
    PrefsStore* prefs = stores_.prefs;
    // This handler and the next can set each other off. Each compares before it writes, so the
    // exchange stops as soon as field and preference agree, and a field that already shows the
    // right text is not reset under the user's cursor.
    connect(tpl_, &TemplateModel::textChanged, this, [prefs](const QString& text) {
        const QString stored = TemplateModel::storedForm(text);
        if (stored != prefs->prefs().nameTemplate)
            prefs->update([&stored](Prefs& record) { record.nameTemplate = stored; });
    });
    connect(prefs, &PrefsStore::prefsChanged, this, [this, prefs] {
        const QString display = TemplateModel::displayForm(prefs->prefs().nameTemplate);
        if (display != tpl_->text())
            tpl_->setText(display);
    });
    // The signal comes before the navigation stores the new page, so a rebuild made inside this
    // slot would read the old one. The queued request runs after the value is in place.
    connect(stores_.nav, &SettingsNav::pageWillChange, this, [this] { refresh_.request(); });
    connect(stores_.loc, &Loc::langChanged, this, [this] { refresh_.request(); });
    connect(stores_.theme, &ThemeStore::idChanged, this, [this] { refresh_.request(); });
    rebuild();
}

SettingsView::~SettingsView()
{
    // Only a view still shown lowers the gate. One that was hidden earlier has done so already,
    // and doing it again could lower the gate under another view that is open.
    if (shown_)
        ShortcutGate::settingsOpen = false;
}

void SettingsView::toggleToken(bool active, const QString& token)
{
    // Starts from the stored template, not from the field's text; the result reaches the field
    // through the prefsChanged handler.
    const QString next = TemplateModel::toggledTemplate(stores_.prefs->prefs().nameTemplate, token, active);
    stores_.prefs->update([&next](Prefs& record) { record.nameTemplate = next; });
}

void SettingsView::rebuildNow()
{
    rebuild();
}

void SettingsView::rebuild()
{
    const SettingsPage page = stores_.nav->page();
    // Without a parent window the view is its own window, and its title is left alone.
    if (window() != this)
        window()->setWindowTitle(L(QStringLiteral("设置")));
    if (content_ != nullptr) {
        // The old content may be the sender of the change (a swatch, a
        // sidebar row): it goes once control is back in the event loop.
        content_->hide();
        content_->deleteLater();
    }
    // From here the members for the built parts are pointed into the new tree. A pointer taken
    // earlier from sidebar(), pageWidget() or pageArea() dies with the old content, so callers
    // must fetch it again after a rebuild.
    content_ = new QWidget(this);
    auto* root = new QHBoxLayout(content_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    sidebar_ = new SettingsSidebar(*stores_.nav, content_);
    root->addWidget(sidebar_);
    root->addWidget(new VerticalRule(content_));

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new EdgedStrip(false, content_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 18, 22, 14);
    headerRow->setSpacing(9);
    QLabel* title = plainLabel(settingsPageTitle(page), T::font(14, QFont::DemiBold), T::text(), header);
    title->setObjectName(QStringLiteral("settingsHeaderTitle"));
    headerTitle_ = title;
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    column->addWidget(header);

    area_ = new QScrollArea(content_);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder follows the viewport's width, which lets wrapped notes break at the page's edge;
    // only the height can exceed the area and scroll.
    area_->setWidgetResizable(true);
    area_->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(22, 18, 22, 18);
    stack->setSpacing(16);
    page_ = buildPage(page, holder);
    stack->addWidget(page_);
    // The stretch takes the spare height, so a short page stays at the top at its natural size.
    stack->addStretch(1);
    area_->setWidget(holder);
    column->addWidget(area_, 1);

    auto* bar = new EdgedStrip(true, content_);
    bar->setObjectName(QStringLiteral("settingsResetBar"));
    bar->setFixedHeight(44);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 20, 0);
    // The button receives its own copy of the layout reset, so a slot filled or changed later
    // reaches it only at the next rebuild.
    barRow->addWidget(
        new ResetMenuButton(*stores_.prefs, *stores_.theme, SettingsSlots::shared().resetMainWindowLayout, bar), 0,
        Qt::AlignVCenter);
    barRow->addStretch(1);
    column->addWidget(bar);

    root->addLayout(column, 1);
    layout()->addWidget(content_);
    // Remembered so that showEvent can tell whether the built page is still the one the navigation
    // names.
    shownPage_ = page;
    update();
}

QWidget* SettingsView::buildPage(SettingsPage page, QWidget* parent)
{
    QWidget* built = nullptr;
    switch (page) {
    case SettingsPage::general: {
        auto* naming = new NamingSection(*stores_.prefs, *tpl_,
                                         [this](bool active, const QString& token) { toggleToken(active, token); });
        QWidget* update = nullptr;
        // An unset factory tests false, and the General page is then handed a null update section.
        if (const SettingsSlots::Factory& factory = SettingsSlots::shared().updateSection)
            update = factory(this);
        built = new GeneralPage(stores_, naming, update, parent);
        break;
    }
    case SettingsPage::feedback:
        if (const SettingsSlots::Factory& factory = SettingsSlots::shared().feedbackPage)
            built = factory(this);
        break;
    case SettingsPage::shortcuts:
        built = new ShortcutsPage(parent);
        break;
    case SettingsPage::about:
        built = new AboutPage(parent);
        break;
    case SettingsPage::data: {
        DataPage::Actions actions;
        // The project is copied while the page is built; a source set afterwards counts only from
        // the next build of the Data page. Without one, the default of Actions stays.
        if (SettingsSlots::shared().project)
            actions.project = *SettingsSlots::shared().project;
        actions.chooseTarget = [this](const QString& defaultName) {
            // Qt returns an empty string when the user cancels the dialog, so the caller of
            // chooseTarget must expect one.
            return QFileDialog::getSaveFileName(window(), QString(), QDir::home().filePath(defaultName));
        };
        actions.revealFolder = [](const QString& folder) {
            filereveal::Backend::system().openFolder(QUrl::fromLocalFile(folder));
        };
        built = new DataPage(std::move(actions), parent);
        break;
    }
    case SettingsPage::exportPage:
        built = new ExportPage(*stores_.prefs, {}, parent);
        break;
    }
    // Covers a Feedback page with no factory as well as a factory that returned null; the empty
    // block keeps the calls below from meeting a null pointer.
    if (built == nullptr)
        built = block(16, parent);
    // A factory may have parented its widget to the view it was given as owner. Moving it under
    // the holder makes it go away with the page instead of piling up on the view at each rebuild.
    built->setParent(parent);
    built->setObjectName(QStringLiteral("settingsPage_") + rawValue(page));
    return built;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shown_ = true;
    ShortcutGate::settingsOpen = true;
    SettingsNav& nav = *stores_.nav;
    // The request is copied, because clearing it below would change the object a reference points
    // to.
    if (const std::optional<SettingsPage> pending = nav.pending()) {
        nav.setPage(*pending);
        nav.setPending(std::nullopt);
    }
    // Checked last, so the variable wins: with data pending and the variable set to "export", the
    // export page is shown. A value naming no page changes nothing.
    if (qEnvironmentVariableIsSet(kPageVariable))
        if (const std::optional<SettingsPage> page = settingsPageFromRaw(qEnvironmentVariable(kPageVariable)))
            nav.setPage(*page);
    // The setPage calls above only queue a refresh. Building here puts the right page in place
    // before control returns to the event loop.
    if (nav.page() != shownPage_)
        rebuild();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    shown_ = false;
    ShortcutGate::settingsOpen = false;
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), T::bg());
}

QWidget* makeSettingsWindow()
{
    // The window has no parent, so the caller owns it. Closing merely hides it, as delete-on-close
    // is not set, and showing it again runs the view's showEvent, which picks up a pending page.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(L(QStringLiteral("设置")));
    window->setObjectName(QStringLiteral("settingsWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsView(window));
    window->setFixedSize(SettingsView::width, SettingsView::height);
    // Ctrl+W spelled out: the desktop's standard Close may be another key.
    auto* closeKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
    QObject::connect(closeKeys, &QShortcut::activated, window, &QWidget::close);
    // Esc closes the window, but not when it closed an open pop-up (the
    // destination list, a menu): Qt shuts the pop-up before the shortcut
    // sees the key, so whether one was open is noted as the key arrives.
    auto* guard = new EscapeGuard(window);
    // Installed on the application because the key may go to a pop-up and not to this window. Qt
    // drops the filter when the guard is destroyed with the window.
    QCoreApplication::instance()->installEventFilter(guard);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // With a list open, the press of Esc raises the guard's flag and Qt closes the list; the
    // shortcut then finds no pop-up but sees the flag, and the window stays. The release clears
    // the flag, so the next Esc closes the window. A pop-up still open at this point is closed
    // instead.
    QObject::connect(escape, &QShortcut::activated, window, [window, guard] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        else if (!guard->closedPopup())
            window->close();
    });
    return window;
}
