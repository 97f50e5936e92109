/*
 * Works out the base folders from the environment anew at each call, falling back to a folder
 * under the user's home.
 */
#include "system/XdgBaseFolders.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace xdgbase {

namespace {

constexpr const char* kDataHome = "XDG_DATA_HOME";
constexpr const char* kConfigHome = "XDG_CONFIG_HOME";

// The variable's value when the rules take it: set to an absolute path.
QString taken(const char* name)
{
    // An unset variable reads as empty, fails the test for a leading slash and so leads to the
    // fallback, as "conf" does.
    const QString value = QFile::decodeName(qgetenv(name));
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

QString orUnderHome(const QString& value, const QString& underHome)
{
    return value.isEmpty() ? QDir::homePath() + underHome : value;
}

} // namespace

QString dataHome()
{
    return orUnderHome(taken(kDataHome), QStringLiteral("/.local/share"));
}

QString configHome()
{
    return orUnderHome(taken(kConfigHome), QStringLiteral("/.config"));
}

void dropIgnoredValues()
{
    for (const char* name : {kDataHome, kConfigHome}) {
        // Unsets a variable that is set but empty or relative; an absolute value stays.
        if (qEnvironmentVariableIsSet(name) && taken(name).isEmpty())
            qunsetenv(name);
    }
}

} // namespace xdgbase
