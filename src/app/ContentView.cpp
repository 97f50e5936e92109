#include "app/ContentView.h"

#include "app/ShellModel.h"
#include "store/ThemeStore.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace {

QList<QUrl> localFileURLs(const QMimeData* data)
{
    QList<QUrl> urls;
    if (data == nullptr || !data->hasUrls())
        return urls;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            urls.append(url);
    return urls;
}

} // namespace

ContentView::ContentView(ShellModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setMinimumSize(minimumContentSize);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit appeared();
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), T::bg());
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFileURLs(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localFileURLs(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = localFileURLs(event->mimeData());
    if (urls.isEmpty() || !model_)
        return;
    event->acceptProposedAction();
    model_->handleDrop(urls);
}
