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

TEST(StallWatch, WriteErrorsAreIgnored)
{
    // The folder's place is taken by a file: the log cannot be written.
    const QString folder = diagnosticsFolder();
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StallWatch::log("lost");
    EXPECT_FALSE(appendPrivately(StallWatch::logPath(), "x"));
    QFile::remove(folder);
}

TEST(StallWatch, ResidentMemoryGrowsWithTouchedPages)
{
    const int64_t before = StallWatch::residentMemoryMB();
    ASSERT_GT(before, 0);
    std::vector<char> block(64 << 20, 1); // 64 MiB, touched
    const int64_t after = StallWatch::residentMemoryMB();
    EXPECT_GE(after - before, 48) << before << " -> " << after;
    EXPECT_EQ(block[12345], 1);
}

} // namespace
