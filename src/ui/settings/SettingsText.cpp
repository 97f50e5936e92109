/*
 * Builds the quiet note label with word wrap on, so long text grows downwards instead of sideways.
 */
#include "ui/settings/SettingsText.h"

#include "store/ThemeStore.h"
#include "ui/controls/PlainLabel.h"

#include <QLabel>

namespace settingstext {

QLabel* note(const QString& text, QWidget* parent)
{
    QLabel* note = plainLabel(text, T::font(9.5), T::text4(), parent);
    note->setWordWrap(true);
    return note;
}

} // namespace settingstext
