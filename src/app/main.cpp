#include "app/TarnellApp.h"
#include "platform/TerminationSignals.h"
#include "store/Loc.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setStyle(QStringLiteral("Fusion"));
    Loc::shared().loadFromPrefs();
    Loc::shared().applyToolkitLanguage();
    // A polite kill (logout, a script ending us) quits the ordinary way, so
    // that the project is saved as at any other quit.
    quitOnTerminationSignals();

    TarnellApp tarnell;
    tarnell.launch();
    return app.exec();
}
