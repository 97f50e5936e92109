/*
 * Holds two replaceable functions, one running an alert and one opening a page, and the helpers
 * for an update prompt: checking an address, setting plain text, picking a window. Each function
 * sits in a static handed out by reference, so assigning through that reference changes what later
 * callers get.
 */
#include "app/UpdatePrompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

namespace updateprompt {

ModalRunner& modalRunner()
{
    static ModalRunner runner = [](QMessageBox& alert) { alert.exec(); };
    return runner;
}

UrlOpener& urlOpener()
{
    static UrlOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

std::optional<QUrl> downloadAddress(const QString& text)
{
    // Strict mode rejects malformed text instead of repairing it. QUrl lower-cases the scheme, so
    // "HTTPS" passes as well.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void setPlainInformativeText(QMessageBox& alert, const QString& text)
{
    alert.setInformativeText(text);
    // The message box creates this label when the text is set, so the search has to come second.
    for (QLabel* label : alert.findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

namespace {

bool hasTitleBar(const QWidget& widget)
{
    const Qt::WindowType type = widget.windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !widget.windowFlags().testFlag(Qt::FramelessWindowHint);
}

} // namespace

QWidget* sheetHost()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    // The toolkit keeps its native windows in creation order; the widget
    // list has no order of its own.
    for (QWindow* handle : QGuiApplication::topLevelWindows()) {
        for (QWidget* widget : widgets) {
            // A widget that has no native window yet returns null here and matches no handle.
            if (widget->windowHandle() != handle)
                continue;
            if (widget->isVisible() && !widget->isMinimized() && hasTitleBar(*widget))
                return widget;
        }
    }
    return nullptr;
}

} // namespace updateprompt
