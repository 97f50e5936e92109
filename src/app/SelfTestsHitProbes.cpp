/*
 * Names the widget that lies under a point an outside tool has written to a file. Both hit probes
 * take the first visible window, read their point through readPointFile and parsePointText, and
 * hand hitLine a point in window coordinates; hitCutProbe has to map its screen point first,
 * hitTestProbe uses its point as it stands. With no window or no point a probe prints nothing.
 * printTimelineOrigin stands apart and prints the figures held by the shared timeline probe.
 */
#include "app/SelfTestsHitProbes.h"

#include "app/HookOutput.h"
#include "app/PointerKit.h"
#include "app/SelfTestsClicks.h"
#include "app/StartupEnvironment.h"
#include "diagnostics/PrivateLog.h"
#include "ui/timeline/TimelineProbe.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace selftests {
namespace {

using devhooks::plainNumber;

// More than any point file holds; a bigger file is nobody's point.
constexpr qsizetype kMaxPointFile = 4096;

QString truncated(double value)
{
    // Cuts towards zero: 12.9 prints 12 and -0.5 prints 0. NaN and the infinities have no integer
    // value, so they print 0.
    return QString::number(std::isfinite(value) ? static_cast<int64_t>(value) : 0);
}

} // namespace

QString probeFilePath(const QString& name)
{
    return QDir(diagnosticsFolder()).filePath(name);
}

std::optional<QPointF> parsePointText(const QString& text)
{
    // A bad piece is skipped without spoiling the rest: "x 10 nan 20" gives (10, 20), while "10 20
    // 30" gives none.
    QList<double> numbers;
    for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts))
        if (const std::optional<double> number = parseNumber(piece); number && std::isfinite(*number))
            numbers.append(*number);
    if (numbers.size() != 2)
        return std::nullopt;
    return QPointF(numbers[0], numbers[1]);
}

std::optional<QPointF> readPointFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One byte more than the limit tells a file that just fits from one that is too big: 4096
    // bytes are parsed, 4097 are refused.
    QByteArray bytes(kMaxPointFile + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    // A read may deliver less than was asked for, so it is repeated until the buffer is full or
    // nothing more comes.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got <= 0)
            break;
        filled += got;
    }
    ::close(fd);
    if (filled > kMaxPointFile)
        return std::nullopt;
    bytes.truncate(filled);
    return parsePointText(QString::fromUtf8(bytes));
}

QString hitLine(QWidget* window, QPointF point)
{
    // childAt finds child widgets only, so a bare spot of the window gives nil just as a point
    // outside it does. The finite check must precede toPoint, which rounds to whole pixels.
    QWidget* hit = nullptr;
    if (window && std::isfinite(point.x()) && std::isfinite(point.y()))
        hit = window->childAt(point.toPoint());
    if (hit == nullptr)
        return QStringLiteral("nil frame=") + rectText(QRectF(0, 0, 0, 0));
    return QString::fromLatin1(hit->metaObject()->className()) + QStringLiteral(" frame=")
           + rectText(QRectF(hit->geometry()));
}

void hitCutProbe(const Harness& harness)
{
    QWidget* window = pointerkit::firstVisibleWindow();
    if (window == nullptr)
        return;
    const std::optional<QPointF> screenPoint = readPointFile(probeFilePath(QStringLiteral("cutbtn.txt")));
    if (!screenPoint)
        return;
    // Qt's screen coordinates already run down from the primary screen's top.
    const QPointF inWindow = QPointF(window->mapFromGlobal(screenPoint->toPoint()));
    harness.err(QStringLiteral("HITCUT screen=[") + plainNumber(screenPoint->x()) + QStringLiteral(", ")
                           + plainNumber(screenPoint->y()) + QStringLiteral("] inWin=(") + plainNumber(inWindow.x())
                           + QStringLiteral(", ") + plainNumber(inWindow.y()) + QStringLiteral(") → ")
                           + hitLine(window, inWindow));
}

void hitTestProbe()
{
    QWidget* window = pointerkit::firstVisibleWindow();
    if (window == nullptr)
        return;
    const std::optional<QPointF> point = readPointFile(probeFilePath(QStringLiteral("cut.txt")));
    if (!point)
        return;
    devhooks::writeErrLine(QStringLiteral("HITTEST at ") + truncated(point->x()) + u',' + truncated(point->y())
                           + QStringLiteral(" → ") + hitLine(window, *point));
}

void printTimelineOrigin(const Harness& harness)
{
    const TimelineProbe& probe = TimelineProbe::shared();
    harness.err(QStringLiteral("ORIGIN x=") + plainNumber(probe.origin.x()) + QStringLiteral(" y=")
                           + plainNumber(probe.origin.y()) + QStringLiteral(" w=") + plainNumber(probe.width)
                           + QStringLiteral(" filmTop=") + plainNumber(probe.filmTop) + QStringLiteral(" filmH=")
                           + plainNumber(probe.filmHeight));
}

} // namespace selftests
