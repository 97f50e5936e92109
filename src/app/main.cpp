#include "app/TarnellApp.h"

#include "system/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    holdTerminationSignals();
    QApplication app(argc, argv);
    TarnellApp::prepareProcess();
    TarnellApp tarnell;
    tarnell.launch();
    return app.exec();
}
