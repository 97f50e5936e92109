/*
 * Runs a program through QProcess, allowing two minutes, and returns its exit code and output.
 */
#include "support/Commands.h"

#include <QProcess>

namespace testsupport {

CommandResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        // A timeout also returns -1 without output. The second wait lets the killed process end
        // before QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace testsupport
