/*
 * Builds the General page as a column of sections and ties its controls to the preference,
 * language and theme stores. A click changes a store; the store's signal then runs refresh, which
 * sets the marks of all controls from the stores' current values. The naming and update sections
 * are made by the caller and only placed here, and either may be null.
 */
#include "ui/settings/GeneralPage.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/controls/OptionChip.h"
#include "ui/controls/SectionTitle.h"
#include "ui/controls/ToggleRow.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/ThemeSwatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Installs the layout on `section`, which then owns it, and puts the title in first; the caller
// adds its rows below.
QVBoxLayout* sectionColumn(QWidget* section, const QString& title)
{
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(new SectionTitle(title, std::nullopt, section));
    return column;
}

QString pillText(AppLang lang)
{
    // Only the system choice is translated; a language's own name reads the
    // same in either interface.
    return lang == AppLang::system ? L(QStringLiteral("跟随系统")) : lang.displayName();
}

} // namespace

// The three store pointers are used without a check, here and in refresh, so all of them must be
// set. Sections passed in become children of this page once they are added to the layout.
GeneralPage::GeneralPage(const SettingsStores& stores, QWidget* naming, QWidget* updateSection, QWidget* parent)
    : QWidget(parent), stores_(stores)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    if (naming != nullptr)
        page->addWidget(naming);
    page->addWidget(appearanceSection());
    page->addWidget(languageSection());
    page->addWidget(projectSection());
    if (updateSection != nullptr) {
        updateSection->setObjectName(QStringLiteral("updateSection"));
        page->addWidget(updateSection);
    }
    // Connected only after the sections exist, because refresh uses `restore_` without a null
    // check.
    connect(stores_.prefs, &PrefsStore::prefsChanged, this, &GeneralPage::refresh);
    connect(stores_.loc, &Loc::langChanged, this, &GeneralPage::refresh);
    connect(stores_.theme, &ThemeStore::idChanged, this, &GeneralPage::refresh);
}

QWidget* GeneralPage::appearanceSection()
{
    auto* section = new QWidget(this);
    QVBoxLayout* column = sectionColumn(section, L(QStringLiteral("外观")));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (ThemeID::Case theme : ThemeID::allCases) {
        auto* swatch = new ThemeSwatch(theme, stores_.theme->id() == theme, section);
        ThemeStore* store = stores_.theme;
        // The handler holds the store and the theme but nothing of the page, so it does not depend
        // on the page surviving the theme change it starts.
        connect(swatch, &QAbstractButton::clicked, store, [store, theme] { store->setTheme(theme); });
        row->addWidget(swatch);
        swatches_.append(swatch);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(settingstext::note(L(QStringLiteral("切换后立即生效；只改配色，不改布局。")), section));
    return section;
}

QWidget* GeneralPage::languageSection()
{
    auto* section = new QWidget(this);
    QVBoxLayout* column = sectionColumn(section, L(QStringLiteral("语言")));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (AppLang::Case lang : AppLang::allCases) {
        auto* pill = new OptionChip(pillText(lang), 11.5, 12, 26, section);
        pill->setSelected(stores_.loc->lang() == lang);
        Loc* loc = stores_.loc;
        connect(pill, &QAbstractButton::clicked, loc, [loc, lang] {
            // A click on the language already in use stops here, so it does not set off the
            // change, and the restart, that the note below speaks of.
            if (loc->lang() != lang)
                loc->setLang(lang);
        });
        row->addWidget(pill);
        // Kept in the order of AppLang::allCases, by which refresh finds the language of each
        // pill.
        pills_.append(pill);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(settingstext::note(L(QStringLiteral("切换后会自动重启，让菜单栏和界面保持一致。")), section));
    return section;
}

QWidget* GeneralPage::projectSection()
{
    auto* section = new QWidget(this);
    QVBoxLayout* column = sectionColumn(section, L(QStringLiteral("项目")));
    restore_ = new ToggleRow(L(QStringLiteral("启动时恢复上次项目")), stores_.prefs->prefs().restoreLastProject, section);
    PrefsStore* prefs = stores_.prefs;
    // Changes this one field of the record and leaves the other preferences as they are.
    connect(restore_, &ToggleRow::toggled, prefs,
            [prefs](bool on) { prefs->update([on](Prefs& record) { record.restoreLastProject = on; }); });
    column->addWidget(restore_);
    column->addWidget(settingstext::note(L(QStringLiteral("关闭后每次打开都是空白，素材需要重新拖入。")), section));
    return section;
}

// Reads everything again whichever store signalled, so a change made outside this page shows here
// too.
void GeneralPage::refresh()
{
    for (ThemeSwatch* swatch : swatches_)
        swatch->setSelected(stores_.theme->id() == swatch->theme());
    // A pill is matched by position, `pills_[0]` with the first entry of allCases, whereas a
    // swatch carries its own theme.
    for (qsizetype i = 0; i < pills_.size(); ++i)
        pills_[i]->setSelected(stores_.loc->lang() == AppLang::allCases[size_t(i)]);
    restore_->setOn(stores_.prefs->prefs().restoreLastProject);
}
