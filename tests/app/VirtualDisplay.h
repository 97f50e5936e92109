#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <optional>

// xdotool on the X display named (":N"); its standard output, none when it
// failed.
inline std::optional<QString> xdotoolOn(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start(QStandardPaths::findExecutable("xdotool"), arguments);
    if (!tool.waitForFinished(30'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// A private virtual X server with a window manager on it, for the length of
// a test; both end with it.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        // Xvfb picks a free display number and writes it to the descriptor
        // named, here its standard output.
        xvfb_.start(QStandardPaths::findExecutable("Xvfb"),
                    {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        QByteArray number;
        while (!number.contains('\n') && xvfb_.waitForReadyRead(30'000))
            number += xvfb_.readAllStandardOutput();
        if (!number.contains('\n'))
            return;
        name_ = ":" + QString::fromLatin1(number.trimmed());
        // Without a window manager the pointer still clicks, so one is used
        // when installed; it takes over the windows already there too.
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (!openbox.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", name_);
            windowManager_.setProcessEnvironment(env);
            windowManager_.start(openbox, {});
            windowManager_.waitForStarted(10'000);
        }
    }
    ~VirtualDisplay()
    {
        for (QProcess* process : {&windowManager_, &xvfb_}) {
            process->terminate();
            if (!process->waitForFinished(10'000))
                process->kill();
            process->waitForFinished(10'000);
        }
    }

    // ":N", or empty when the server did not start.
    QString name() const { return name_; }

    std::optional<QString> xdotool(const QStringList& arguments) const { return xdotoolOn(name_, arguments); }

private:
    QProcess xvfb_;
    QProcess windowManager_;
    QString name_;
};

// Runs this test executable again on the display, with `variable` set to
// "1", and there the one test `filter` names; true when it ended by itself
// within the time and that test passed. Its transcript goes to `transcript`.
inline bool runTestOnDisplay(const VirtualDisplay& display, const char* variable, const QString& filter,
                             int timeoutMs, QString* transcript)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(variable, "1");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    const bool ended = run.waitForFinished(timeoutMs);
    if (!ended)
        run.kill();
    *transcript = QString::fromUtf8(run.readAll());
    return ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
        && transcript->contains("[  PASSED  ] 1 test");
}

