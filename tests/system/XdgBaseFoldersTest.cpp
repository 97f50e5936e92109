#include "system/UserDataFolder.h"
#include "system/UserDefaults.h"
#include "system/XdgBaseFolders.h"
#include "support/ScopedVariable.h"

#include <QDir>
#include <gtest/gtest.h>

using testsupport::ScopedVariable;

// Only an absolute path is taken; a relative one would move the settings,
// the project and the instance lock with the working folder. Every reader
// of the two folders goes by the same rule, and the toolkit and started
// programs are kept from the values the rule ignores.
TEST(XdgBaseFolders, OnlyAnAbsolutePathIsTaken)
{
    struct Case {
        std::optional<QByteArray> value;
        bool taken;
    };
    const Case cases[] = {
        {"/abs/olute", true}, {"relative/folder", false}, {"./here", false}, {"~/tilde", false},
        {"", false},          {std::nullopt, false},
    };
    const QString home = QDir::homePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value->toStdString() : "(unset)");
        ScopedVariable data("XDG_DATA_HOME", c.value);
        ScopedVariable config("XDG_CONFIG_HOME", c.value);
        const QString given = QString::fromUtf8(c.value.value_or(""));
        EXPECT_EQ(xdgbase::dataHome(), c.taken ? given : home + "/.local/share");
        EXPECT_EQ(xdgbase::configHome(), c.taken ? given : home + "/.config");
        EXPECT_EQ(QString::fromStdString(userdata::folderPath().string()), xdgbase::dataHome() + "/Velmora");
        EXPECT_EQ(UserDefaults(QStringLiteral("suite")).filePath(), xdgbase::configHome() + "/suite/defaults.json");

        xdgbase::dropIgnoredValues();
        EXPECT_EQ(qEnvironmentVariableIsSet("XDG_DATA_HOME"), c.taken);
        EXPECT_EQ(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), c.taken);
    }
}
