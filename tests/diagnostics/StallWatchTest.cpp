/*
 * Checks the stall log's line format, escaping, rotation and file permissions, and the resident
 * memory figure. The log tests share one data folder on disk, so those that count lines remove the
 * old log first, then write and read the file back. The memory tests touch a large block and
 * compare the figure with the kernel's own or with an earlier reading.
 */
#include "diagnostics/PrivateLog.h"
#include "diagnostics/StallWatch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(StallWatch, LogAppendsTimedUtf8LinesUnderTheDataFolder)
{
    // TARNELL_HOME never moves the log.
    EXPECT_EQ(StallWatch::logPath(), QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Velmora/stall.log"));
    QFile::remove(StallWatch::logPath());
    StallWatch::log(QStringLiteral("切换到 a.mp4 zoom=1.0 内存=12MB"));
    StallWatch::log(QStringLiteral("second"));

    QFile file(StallWatch::logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the final line feed
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d 切换到 a\\.mp4 zoom=1\\.0 内存=12MB$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" second"));
    EXPECT_TRUE(lines[2].isEmpty());
}

TEST(StallWatch, ControlCharactersCannotForgeALine)
{
    QFile::remove(StallWatch::logPath());
    // Line feed, carriage return, escape, backslash and U+2028 must each come out as visible text.
    // Doubling the backslash keeps a typed "\n" distinct from an escaped line feed.
    StallWatch::log(QStringLiteral("点击列表行 a\n12:00:00 forged\r\x1b[2J\\b\u2028c"));
    QFile file(StallWatch::logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The one real line feed is the one that ends the entry.
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" 点击列表行 a\\n12:00:00 forged\\r\\x1B[2J\\\\b\\u2028c\n")))
        << text.toStdString();
    EXPECT_EQ(QFile::permissions(StallWatch::logPath()),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(StallWatch, ALogPastItsLimitMovesToItsOlderNameAndStartsAnew)
{
    const QString path = QDir(diagnosticsFolder()).filePath("rotated.log");
    const QString older = rotatedLogPath(path);
    QFile::remove(path);
    QFile::remove(older);
    // 40 lines of 10 bytes against a 100-byte limit: rotations after the
    // 11th, 22nd and 33rd line.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(appendPrivatelyRotated(path, QByteArray::number(i).rightJustified(9, '0') + '\n', 100));
    QFile current(path);
    QFile previous(older);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    const QByteArray now = current.readAll();
    const QByteArray before = previous.readAll();
    EXPECT_TRUE(now.startsWith("000000033\n")) << now.toStdString();
    EXPECT_TRUE(now.endsWith("000000039\n"));
    EXPECT_TRUE(before.startsWith("000000022\n")) << before.toStdString();
    EXPECT_TRUE(before.endsWith("000000032\n"));
    for (const QString& file : {path, older})
        EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(StallWatch, WriteErrorsAreIgnored)
{
    // The folder's place is taken by a file: the log cannot be written.
    const QString folder = diagnosticsFolder();
    // This deletes the logs of earlier tests too, so no test may rely on a log left by another.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StallWatch::log("lost");
    EXPECT_FALSE(appendPrivately(StallWatch::logPath(), "x"));
    // The blocker has to go, or later tests in the same process could not use the folder.
    QFile::remove(folder);
}

TEST(StallWatch, ResidentMemoryAgreesWithTheKernelsStatus)
{
    std::vector<char> block(32 << 20, 1); // something to measure beyond the libraries
    QFile status(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch rss =
        QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    ASSERT_TRUE(rss.hasMatch());
    const double kernelMB = rss.captured(1).toDouble() / 1024.0;
    const double ours = static_cast<double>(StallWatch::residentMemoryMB());
    // The two readings are taken at different moments, and 20 % leaves room for pages that come
    // and go between them.
    EXPECT_NEAR(ours, kernelMB, kernelMB * 0.2);
    EXPECT_EQ(block[4321], 1);
}

TEST(StallWatch, ResidentMemoryGrowsWithTouchedPages)
{
    const int64_t before = StallWatch::residentMemoryMB();
    ASSERT_GT(before, 0);
    std::vector<char> block(64 << 20, 1); // 64 MiB, touched
    const int64_t after = StallWatch::residentMemoryMB();
    // Filling the vector writes to its pages and so makes them resident. Up to 16 of the 64 may be
    // missing, since other pages can leave between the readings.
    EXPECT_GE(after - before, 48) << before << " -> " << after;
    // Using the block after the measurement keeps the fill from being optimised away.
    EXPECT_EQ(block[12345], 1);
}

} // namespace
