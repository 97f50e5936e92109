#include "app/SelfTestsRealClick.h"

#include "app/HookOutput.h"
#include "app/SelfTestSteps.h"
#include "app/SelfTestsClicks.h"
#include "app/SelfTestsHitProbes.h"
#include "system/AtomicFile.h"
#include "system/Scheduler.h"
#include "ui/timeline/TimelineProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QWindow>
#include <cmath>
#include <functional>

namespace selftests {
namespace {

using devhooks::plainNumber;

constexpr double kClusterStartSeconds = 3.0;
constexpr double kClusterIntervalSeconds = 0.3;
constexpr double kFinishSeconds = 16.0;

QString truncated(double value)
{
    return QString::number(std::isfinite(value) ? static_cast<int64_t>(value) : 0);
}

// Sees each left press once, as its window receives it (the window then
// hands it on to the widget under the pointer), and never stops one.
class MouseDownLog : public QObject {
public:
    MouseDownLog(std::function<void(const QString&)> write, QObject* parent)
        : QObject(parent), write_(std::move(write))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType())
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPointF at = mouse->position();
        const QString title = static_cast<const QWindow*>(watched)->title();
        write_(QStringLiteral("MOUSEDOWN at ") + truncated(at.x()) + u',' + truncated(at.y())
               + QStringLiteral(" window=") + (title.isEmpty() ? QStringLiteral("-") : title));
        return false;
    }

private:
    std::function<void(const QString&)> write_;
};

} // namespace

QString clusterFileText(const QRectF& rect)
{
    return plainNumber(rect.x()) + u' ' + plainNumber(rect.y()) + u' ' + plainNumber(rect.width()) + u' '
           + plainNumber(rect.height());
}

bool writeClusterFile(const QString& path, const QRectF& rect)
{
    const QByteArray bytes = clusterFileText(rect).toUtf8();
    atomicfile::WriteOptions options;
    options.mode = 0600;
    return bool(atomicfile::write(QFile::encodeName(path).toStdString(),
                                  std::string_view(bytes.constData(), size_t(bytes.size())), options));
}

void realClickProbe(const Harness& harness)
{
    // It lives as long as the hooks' context (the delegate, which lasts until
    // the program ends), and a destroyed filter leaves the application's list.
    QCoreApplication* app = QCoreApplication::instance();
    QObject* owner = harness.context ? harness.context.data() : app;
    if (app != nullptr && owner != nullptr)
        app->installEventFilter(new MouseDownLog(harness.err, owner));

    Scheduler* scheduler = harness.scheduler;
    scheduler->after(kClusterStartSeconds, harness.context, [harness, scheduler] {
        const QRectF taken = TimelineProbe::shared().zoomClusterFrame;
        // The file follows the cluster as the window is resized or laid out
        // again; a write that fails is tried again at the next tick.
        scheduler->every(kClusterIntervalSeconds, harness.context, [] {
            writeClusterFile(probeFilePath(QStringLiteral("cluster.txt")), TimelineProbe::shared().zoomClusterFrame);
        });
        harness.err(QStringLiteral("REALCLICK cluster=") + rectText(taken));
    });
    scheduler->after(kFinishSeconds, harness.context, [harness] {
        if (AppState* model = steps::modelOf(harness))
            harness.err(QStringLiteral("REALCLICK 最终 zoom=") + plainNumber(model->timelineZoom));
        harness.terminate();
    });
}

} // namespace selftests
