#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

struct CommandResult {
    int exitCode = -1; // -1 when the program could not run or crashed
    QByteArray out;
    QByteArray err;
};

// Runs a program (no shell) to completion and collects its output.
CommandResult run(const QString& program, const QStringList& arguments);

} // namespace testsupport
