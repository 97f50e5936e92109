#pragma once

#include "ui/settings/SettingsStores.h"

#include <QList>
#include <QWidget>

class OptionChip;
class ThemeSwatch;
class ToggleRow;
class QVBoxLayout;

// The General page below the naming section: the colour themes, the
// interface language and restore-at-launch, each acting at once, then the
// update section when the application supplies one.
class GeneralPage : public QWidget {
    Q_OBJECT

public:
    // `naming` is placed first; `updateSection` (may be null) last.
    GeneralPage(const SettingsStores& stores, QWidget* naming, QWidget* updateSection, QWidget* parent = nullptr);

    const QList<ThemeSwatch*>& swatches() const { return swatches_; }
    const QList<OptionChip*>& languagePills() const { return pills_; }
    ToggleRow* restoreRow() const { return restore_; }

private:
    QWidget* appearanceSection();
    QWidget* languageSection();
    QWidget* projectSection();
    void refresh();

    SettingsStores stores_;
    QList<ThemeSwatch*> swatches_;
    QList<OptionChip*> pills_;
    ToggleRow* restore_ = nullptr;
};
