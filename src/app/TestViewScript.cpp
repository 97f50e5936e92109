/*
 * Brings a window and the timeline to a fixed view in three timed steps: leave full screen, a
 * second later resize and centre, a quarter second later zoom. Each step is scheduled from inside
 * the one before, which keeps their order, and the parsed numbers travel along by value. The
 * window is picked once, in the first step, and held through a QPointer because it may be gone
 * when a later step runs.
 */
#include "app/TestViewScript.h"

#include "app/HookWindows.h"
#include "app/StartupEnvironment.h"
#include "model/AppState.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace testview {
namespace {

constexpr QSize kContentSize{1180, 792};

QString trimmedOfBlanksAndTabs(QString text)
{
    // The kept text is the half-open range from..to; for nothing but blanks the two meet and the
    // result is empty.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

} // namespace

std::optional<std::pair<double, double>> parse(const QString& value)
{
    QList<double> numbers;
    // "1.5,,30" gives 1.5 and 30, while "1,2,3" leaves three numbers and so no result.
    for (const QString& piece : value.split(u',', Qt::SkipEmptyParts))
        if (const std::optional<double> number = parseNumber(trimmedOfBlanksAndTabs(piece)))
            numbers.append(*number);
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

QWidget* targetWindow()
{
    QWidget* best = nullptr;
    // Starting below zero lets even a window of zero area win over having none.
    qint64 bestArea = -1;
    for (QWidget* window : hookwindows::applicationWindows()) {
        if (!window->isVisible() || window->windowType() == Qt::Tool
            || window->windowTitle().contains(QStringLiteral("设置")))
            continue;
        const qint64 area = static_cast<qint64>(window->frameGeometry().width()) * window->frameGeometry().height();
        if (area > bestArea) {
            best = window;
            bestArea = area;
        }
    }
    return best;
}

void install(AppState& state)
{
    QPointer<AppState> model = &state;
    state.setTestViewScript([model] {
        if (!model)
            return;
        const std::optional<std::pair<double, double>> view = parse(qEnvironmentVariable("QUENBY_TESTVIEW"));
        if (!view)
            return;
        const auto [zoom, start] = *view;
        model->scheduler().after(0.25, model, [model, zoom, start] {
            QPointer<QWidget> window = targetWindow();
            if (window && window->isFullScreen())
                window->showNormal();
            model->scheduler().after(1.0, model, [model, window, zoom, start] {
                if (window) {
                    window->resize(kContentSize);
                    if (const QScreen* screen = window->screen()) {
                        // Read after the resize, so the centring uses the new size with
                        // decorations; move() places the frame's corner too.
                        QRect frame = window->frameGeometry();
                        frame.moveCenter(screen->availableGeometry().center());
                        window->move(frame.topLeft());
                    }
                }
                // Outside the window check: a closed window skips the sizing but not the zoom.
                model->scheduler().after(0.25, model, [model, zoom, start] {
                    if (model->currentItem())
                        model->setZoom(zoom, start);
                });
            });
        });
    });
}

} // namespace testview
