#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

// What the update prompt needs from the desktop, behind seams that tests
// replace: running an application-modal alert and opening a web page.
namespace updateprompt {

// Runs the alert application-modal and returns once it is dismissed.
using ModalRunner = std::function<void(QMessageBox& alert)>;
ModalRunner& modalRunner();

// Opens a web page in the user's browser.
using UrlOpener = std::function<void(const QUrl& url)>;
UrlOpener& urlOpener();

// The manifest's download address when it is a well-formed https address
// with a host; none otherwise. Nothing else is ever opened: the manifest is
// outside input.
std::optional<QUrl> downloadAddress(const QString& text);

// Sets the alert's informative text as plain text: the toolkit would
// otherwise guess rich text and make links in it live.
void setPlainInformativeText(QMessageBox& alert, const QString& text);

// Where the offer is shown: the first visible, not minimised plain window
// with a title bar, in the order the windows were created; null when there
// is none.
QWidget* sheetHost();

} // namespace updateprompt
