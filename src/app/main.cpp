#include "app/DevelopmentSession.h"
#include "app/SingleInstance.h"
#include "app/StartupEnvironment.h"
#include "app/TarnellApp.h"

#include "model/AppState.h"
#include "model/DataFolder.h"
#include "store/Loc.h"
#include "system/TerminationSignals.h"
#include "system/XdgBaseFolders.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char** argv)
{
    holdTerminationSignals();
    // Before any thread, the toolkit or a started program reads them.
    xdgbase::dropIgnoredValues();
    QApplication app(argc, argv);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Before anything reads the preferences or the project.
    const devsession::Isolation isolation = devsession::isolate(environment);
    if (!isolation.error.isEmpty()) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(isolation.error));
        return 1;
    }

    // The new instance of a language switch waits here for the old one. The
    // instance answers later launches on a thread of its own, so the
    // language service is made here, on this thread, before it can be asked.
    Loc& loc = Loc::shared();
    SingleInstance::Options handover;
    handover.leaving = [&loc] { return loc.handingOver(); };
    handover.lockFolderItself = !(isolation.scope && isolation.scope->temporary);
    // Tests shorten the wait for a holder that never answers.
    if (const std::optional<QString> wait = environmentValue(QStringLiteral("TARNELL_INSTANCE_WAIT"), environment)) {
        if (const std::optional<double> seconds = parseNumber(*wait); seconds && *seconds >= 0 && *seconds < 3600)
            handover.bound = std::chrono::milliseconds(static_cast<long long>(*seconds * 1000.0));
    }
    SingleInstance instance(datafolder::dataFolder(), handover);
    const SingleInstance::Outcome outcome = instance.start();
    if (outcome == SingleInstance::Outcome::handedOver)
        return 0;
    TarnellApp::prepareProcess();
    if (outcome == SingleInstance::Outcome::busy) {
        const QString message = L(QStringLiteral("Velmora 已在运行，但没有回应。请等它结束或关闭它，再打开。"));
        std::fprintf(stderr, "velmora: %s\n", qPrintable(message));
        QMessageBox::warning(nullptr, QStringLiteral("Velmora"), message);
        return 1;
    }

    TarnellApp tarnell;
    const bool development = environmentEquals(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"), environment);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &tarnell, [&tarnell, development] {
        if (development)
            std::fputs("INSTANCE raise\n", stderr);
        tarnell.bringToFront();
    });
    if (outcome == SingleInstance::Outcome::unusable) {
        // Another instance may be using the folder unseen: nothing of this
        // one may autosave over its project.
        std::fprintf(stderr, "velmora: the data folder cannot be used: %s; the project is not autosaved\n",
                     qPrintable(instance.error()));
        tarnell.state().refuseAutosaveFile(L(QStringLiteral("数据文件夹无法使用（%1）")).arg(instance.error()));
    }
    tarnell.launch();
    if (outcome == SingleInstance::Outcome::unusable) {
        auto* notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmora"),
            Lf(QStringLiteral("数据文件夹无法使用：%@\n本次不会自动保存项目；要保留它，请用“项目另存为…”存到别处。"),
               instance.error()),
            QMessageBox::Ok, tarnell.mainWindow());
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->open();
    }
    return app.exec();
}
