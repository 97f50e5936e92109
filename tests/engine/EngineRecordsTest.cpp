/*
 * Checks the wording of each error and that the report, media and trim records come back equal
 * after toJson and fromJson. The round trips stop at QJsonObject, so no JSON text is written or
 * parsed.
 */
#include "engine/EngineRecords.h"
#include "engine/TarnellError.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

TEST(TarnellError, DescriptionsUseFullWidthColonAndPayload)
{
    // The colon stays even when the payload is empty, as with the second container case; the last
    // three errors take no payload and have no colon.
    const std::pair<TarnellError, std::string> cases[] = {
        {TarnellError::exportFailed("未知错误"), "导出失败：未知错误"},
        {TarnellError::unsupportedContainer("avi"), "不支持的容器：avi"},
        {TarnellError::unsupportedContainer(""), "不支持的容器："},
        {TarnellError::cannotCreateReader("x"), "无法创建读取器：x"},
        {TarnellError::cannotCreateWriter("x"), "无法创建写入器：x"},
        {TarnellError::readerFailed("x"), "读取失败：x"},
        {TarnellError::writerFailed("x"), "写入失败：x"},
        {TarnellError::noVideoTrack(), "文件里没有视频轨道"},
        {TarnellError::badRange(), "入点必须小于出点"},
        {TarnellError::cancelled(), "已取消"},
    };
    // Both accessors must give the same text, since a handler that catches std::exception sees
    // only what().
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_STREQ(error.what(), text.c_str());
    }
}

TEST(EngineRecords, VerifyReportOmitsAbsentMismatch)
{
    // An unset optional leaves its key out of the object.
    VerifyReport report;
    report.identical = true;
    report.framesChecked = 3;
    const QJsonObject encoded = report.toJson();
    EXPECT_FALSE(encoded.contains("firstMismatchFrame"));
    EXPECT_FALSE(encoded.contains("unverifiedReason"));
    EXPECT_EQ(VerifyReport::fromJson(encoded), report);

    // The ASSERT ends the test before an empty optional could be dereferenced.
    report.firstMismatchFrame = 2;
    const VerifyReport back = VerifyReport::fromJson(report.toJson());
    ASSERT_TRUE(back.firstMismatchFrame.has_value());
    EXPECT_EQ(*back.firstMismatchFrame, 2);

    VerifyReport unchecked;
    unchecked.unverifiedReason = "找不到源文件";
    EXPECT_EQ(VerifyReport::fromJson(unchecked.toJson()), unchecked);
}

TEST(EngineRecords, MediaInfoRoundTripsWithNestedTracks)
{
    // The frame rate is a fraction, 30000/1001 (about 29.97), so it survives as two whole numbers
    // without rounding. Two equal audio tracks show that duplicates are kept.
    MediaInfo info;
    info.url = "/tmp/片段 1.mp4";
    info.fileName = "片段 1.mp4";
    info.container = "mp4";
    info.duration = 10.5;
    info.video.mediaType = "vide";
    info.video.codec = "avc1";
    info.video.frameRateNum = 30000;
    info.video.frameRateDen = 1001;
    TrackInfo audio;
    audio.mediaType = "soun";
    audio.codec = "mp4a";
    info.audios = {audio, audio};
    info.syncSamples = {0.0, 0.48, 0.96};
    info.syncCount = 3;
    info.avgGOP = 0.48;
    const QJsonObject encoded = info.toJson();
    EXPECT_TRUE(encoded.value("video").isObject());
    EXPECT_EQ(encoded.value("audios").toArray().size(), 2);
    EXPECT_EQ(MediaInfo::fromJson(encoded), info);

    TrimResult trim;
    trim.output = "/tmp/out.mp4";
    trim.bytes = 1234;
    EXPECT_EQ(TrimResult::fromJson(trim.toJson()), trim);
    // Nothing above sets the method, so this pins its default value.
    EXPECT_EQ(trim.method, "AVAssetExportSession.passthrough");
}

} // namespace
