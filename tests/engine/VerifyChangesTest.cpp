// A check that cannot read what it began with proves nothing: when the
// output's folder is renamed or removed, or the source is deleted or cut
// short, while the check runs, the report is unverified with the reason, not
// a difference. The change is made just before the end check, where it used
// to turn into "输出的末帧与源文件在出点前的最后一帧不一致".
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "support/Fixtures.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct ChangeCase {
    const char* name;
    std::function<void(const fs::path& source, const fs::path& output)> change;
    std::optional<std::string> reason; // none: the output is verified identical
};

TEST(VerifyChanges, AFileChangedDuringTheCheckLeavesItUnverified)
{
    const ChangeCase cases[] = {
        {"nothing changes", [](const fs::path&, const fs::path&) {}, std::nullopt},
        {"the output's folder renamed",
            [](const fs::path&, const fs::path& output) {
                fs::rename(output.parent_path(), output.parent_path().string() + "-renamed");
            },
            "找不到导出的文件"},
        {"the output's folder removed",
            [](const fs::path&, const fs::path& output) { fs::remove_all(output.parent_path()); }, "找不到导出的文件"},
        {"the source deleted", [](const fs::path& source, const fs::path&) { fs::remove(source); }, "找不到源文件"},
        {"the source cut short",
            [](const fs::path& source, const fs::path&) { fs::resize_file(source, fs::file_size(source) / 2); },
            "源文件已改变"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testsupport::freshFolder("verify-changes");
        const fs::path source = folder / "source.mp4";
        fs::copy_file(testsupport::fixture("h264_aac.mp4"), source);
        const fs::path output = folder / "out" / "cut.mp4";
        // From a keyframe to two frames after the next: the end check decodes both files again.
        Trimmer::trim(source, output, 0.96, 2.0);
        Verify::setBeforeEndCheck([&] { c.change(source, output); });
        const VerifyReport report = Verify::compare(source, output, 0.96, 3, 2.0);
        Verify::setBeforeEndCheck({});
        EXPECT_EQ(report.unverifiedReason, c.reason);
        EXPECT_EQ(report.identical, !c.reason.has_value());
        EXPECT_EQ(report.note, c.reason ? "未校验：" + *c.reason : "逐像素一致，编码数据未被重新生成");
    }
}

} // namespace
