/*
 * Builds the closing line of an import by appending optional clauses to a first one, in a fixed
 * order: non-movies, undecodable names, rejected files. A count below one leaves its clause out.
 */
#include "model/ImportSummary.h"

#include <set>

namespace importsummary {

std::string summary(int imported, int sourceCount, const std::string& pendingSuffix, int skipped,
                    const std::vector<std::string>& rejected, int undecodable)
{
    std::string text = imported == 0
        ? std::string("没有可导入的文件")
        : "已导入 " + std::to_string(imported) + " 条素材 · 共 " + std::to_string(sourceCount) + " 条";
    if (!pendingSuffix.empty())
        text = pendingSuffix;
    if (skipped >= 1)
        text += " · 跳过 " + std::to_string(skipped) + " 个非视频文件";
    if (undecodable >= 1)
        text += " · 跳过 " + std::to_string(undecodable) + " 个文件名不是 UTF-8 编码的文件";
    if (!rejected.empty()) {
        // UTF-8 byte order is code-point order.
        const std::set<std::string> names(rejected.begin(), rejected.end());
        // Each name appears once, in sorted order, while the number below counts every file: "b",
        // "a", "b" gives 3 and "a、b".
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : "、") + name;
        const std::string clause =
            "跳过 " + std::to_string(rejected.size()) + " 个不支持无损剪切的文件（" + joined + "）";
        // With nothing imported, this clause replaces all the text built so far, including the
        // pending text and the skip counts.
        text = imported >= 1 ? text + " · " + clause : clause;
    }
    return text;
}

std::string nothingRecognised(int skipped)
{
    return "没有可识别的视频文件（已跳过 " + std::to_string(skipped) + " 个）";
}

} // namespace importsummary
