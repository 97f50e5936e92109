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
    StallWatch::log(QStringLiteral("点击列表行 a\n12:00:00 forged\r\x1b[2J\\b\u2028c"));
    QFile file(StallWatch::logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" 点击列表行 a\\n12:00:00 forged\\r\\x1B[2J\\\\b\\u2028c\n")))
        << text.toStdString();
    EXPECT_EQ(QFile::permissions(StallWatch::logPath()),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(StallWatch, ALogPastItsCapKeepsItsNewestWholeLines)
{
    const QString path = QDir(diagnosticsFolder()).filePath("capped.log");
    QFile::remove(path);
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(appendPrivatelyCapped(path, QByteArray::number(i).rightJustified(9, '0') + '\n', 1000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_LE(text.size(), 1000);
    EXPECT_GE(text.size(), 400);
    EXPECT_TRUE(text.endsWith("000000399\n"));
    for (const QByteArray& line : text.split('\n'))
        EXPECT_TRUE(line.isEmpty() || line.size() == 9) << line.toStdString();
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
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
