#include "app/TarnellApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TarnellApp::prepareProcess();
    TarnellApp tarnell;
    tarnell.launch();
    return app.exec();
}
