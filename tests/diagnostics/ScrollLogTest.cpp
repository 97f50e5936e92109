/*
 * Checks the text of a scroll log line and the file it goes to. line() is tested alone with fixed
 * moments, logTo() with an explicit path and moment, and log() with its path in an environment
 * variable. Refusals are seen in the false result of logTo(); for log() the test reads the file
 * back instead.
 */
#include "diagnostics/ScrollLog.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QTimeZone>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty one.
QByteArray contents(const fs::path& path)
{
    QFile file(q(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(ScrollLog, CountsSecondsFromTheStartOf2001InUtc)
{
    const QDateTime second(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
    EXPECT_EQ(ScrollLog::line("report off=0", second), "1.500 report off=0\n");
    // The same moment written in another zone counts the same.
    EXPECT_EQ(ScrollLog::line("x", second.toTimeZone(QTimeZone(3600))), "1.500 x\n");
    const QDateTime later(QDate(2026, 12, 17), QTime(1, 2, 3, 45), Qt::UTC);
    // 9481 days of 86400 s make 819158400 s, and 01:02:03 adds 3723 s; the milliseconds keep their
    // leading zero.
    EXPECT_EQ(ScrollLog::line("滚动", later), "819162123.045 滚动\n");
}

TEST(ScrollLog, TheFirstLineCreatesAPrivateFileAndLaterLinesAppend)
{
    const fs::path folder = testsupport::freshFolder("scrolllog");
    const fs::path path = folder / "scroll.log";
    const QDateTime now(QDate(2001, 1, 1), QTime(0, 0, 2), Qt::UTC);
    ASSERT_TRUE(ScrollLog::logTo(q(path), "one", now));
    EXPECT_EQ(contents(path), "2.000 one\n");
    ASSERT_TRUE(ScrollLog::logTo(q(path), "two", now));
    EXPECT_EQ(contents(path), "2.000 one\n2.000 two\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Through the variable, read on each call.
    const fs::path other = folder / "other.log";
    ::setenv("QUENBY_SCROLLLOG", other.c_str(), 1);
    ScrollLog::log("three");
    ::unsetenv("QUENBY_SCROLLLOG");
    ScrollLog::log("dropped");
    // Ending in "three" also shows that the line logged after the variable was removed did not
    // reach this file.
    EXPECT_TRUE(contents(other).endsWith(" three\n")) << contents(other).toStdString();
}

TEST(ScrollLog, LosesTheLineSilentlyWhereItCannotWriteAFileOfItsOwn)
{
    const fs::path folder = testsupport::freshFolder("scrolllog-refused");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A missing folder.
    EXPECT_FALSE(ScrollLog::logTo(q(folder / "missing" / "scroll.log"), "x", now));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // A link planted at the name is not followed.
    const fs::path target = folder / "target.txt";
    // The target exists and is empty, so a byte written through the link would show in its size.
    QFile(q(target)).open(QIODevice::WriteOnly);
    fs::create_symlink(target, folder / "link.log");
    EXPECT_FALSE(ScrollLog::logTo(q(folder / "link.log"), "x", now));
    EXPECT_EQ(fs::file_size(target), 0u);
    // A FIFO never blocks the caller and gets nothing.
    const fs::path fifo = folder / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody has the FIFO open for reading, so a plain blocking open for writing would hang here.
    EXPECT_FALSE(ScrollLog::logTo(q(fifo), "x", now));
    EXPECT_FALSE(ScrollLog::logTo(QString(), "x", now));
}

} // namespace
