/*
 * Checks the status text built after an import by running a table of counts, suffixes and rejected
 * codecs through one function and comparing whole strings.
 */
#include "model/ImportSummary.h"

#include <gtest/gtest.h>

TEST(ImportSummary, Table)
{
    struct Case {
        int imported, sourceCount;
        std::string suffix;
        int skipped;
        // One entry per rejected file, duplicates included: MPEG-2, AV1, MPEG-2 counts as 3 files,
        // while the text names each codec once, in sorted order.
        std::vector<std::string> rejected;
        std::string expected;
    };
    const Case cases[] = {
        {1, 1, "", 0, {}, "已导入 1 条素材 · 共 1 条"},
        {1, 4, "", 1, {}, "已导入 1 条素材 · 共 4 条 · 跳过 1 个非视频文件"},
        {0, 3, "", 0, {}, "没有可导入的文件"},
        {1, 1, "", 0, {"MPEG-2", "MPEG-2"}, "已导入 1 条素材 · 共 1 条 · 跳过 2 个不支持无损剪切的文件（MPEG-2）"},
        {0, 0, "", 2, {"MPEG-2", "AV1", "MPEG-2"}, "跳过 3 个不支持无损剪切的文件（AV1、MPEG-2）"},
        {3, 3, "已打开项目 · p.velmora · 缺失 1 个素材", 0, {}, "已打开项目 · p.velmora · 缺失 1 个素材"},
        {0, 0, "已打开项目 · p.velmora", 1, {}, "已打开项目 · p.velmora · 跳过 1 个非视频文件"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(importsummary::summary(c.imported, c.sourceCount, c.suffix, c.skipped, c.rejected), c.expected);
    EXPECT_EQ(importsummary::nothingRecognised(1), "没有可识别的视频文件（已跳过 1 个）");
}
