#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/Probe.h"
#include "engine/TarnellError.h"
#include "model/AppState.h"
#include "system/Scheduler.h"
#include "store/PrefsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

// velmora-bench export SRC OUTDIR COUNT CONCURRENCY: one export batch of the
// whole model, SRC cut into COUNT equal segments, written into OUTDIR with at
// most CONCURRENCY jobs at once; prints the batch's wall-clock time as JSON.
// The preferences of the run are given through TARNELL_PREFS, so nothing of
// the user's is read or written.
int runExport(int argc, char** argv)
{
    if (argc != 4)
        return bench::failure("usage: velmora-bench export SRC OUTDIR COUNT CONCURRENCY");
    const QString source = QDir(QString::fromLocal8Bit(argv[0])).absolutePath();
    const QString outputFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const auto count = bench::seconds(argv[2]);
    const auto concurrency = bench::seconds(argv[3]);
    if (!count || *count < 1 || !concurrency)
        return bench::failure("COUNT and CONCURRENCY are whole numbers");

    MediaInfo info;
    try {
        info = Probe::info(source.toStdString());
    } catch (const TarnellError& error) {
        return bench::failure(error.description());
    }

    QJsonObject prefs{{"outputMode", "folder"}, {"outputFolder", outputFolder}, {"concurrency", *concurrency},
        {"verifyAfterExport", false}, {"preserveCreationDate", false}, {"nameConflict", "overwrite"}};
    qputenv("TARNELL_PREFS", QJsonDocument(prefs).toJson(QJsonDocument::Compact));
    int qtArgc = 1;
    char name[] = "velmora-bench";
    char* qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    SourceItem item(source, info);
    item.segments.clear();
    const int segments = static_cast<int>(*count);
    for (int k = 0; k < segments; ++k)
        item.segments.append(Segment(info.duration * k / segments, info.duration * (k + 1) / segments));
    AppState state(Scheduler::main());
    state.setSources({item});

    const auto started = std::chrono::steady_clock::now();
    state.exportAll();
    while (state.isExporting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    bench::printJson(QJsonObject{{"jobs", segments}, {"concurrency", *concurrency}, {"seconds", seconds},
        {"status", state.status()}, {"problem", state.exportProblem().value_or(QString())}});
    return state.exportProblem() ? 1 : 0;
}
