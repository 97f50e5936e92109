/*
 * Builds the text of an error once, at construction, so that what() can return a pointer into the
 * stored string without allocating.
 */
#include "engine/TarnellError.h"

namespace {

std::string describe(TarnellError::Kind kind, const std::string& payload)
{
    // The prefixes end in the full-width colon U+FF1A, directly followed by the detail.
    switch (kind) {
    case TarnellError::Kind::cannotCreateReader: return "无法创建读取器：" + payload;
    case TarnellError::Kind::cannotCreateWriter: return "无法创建写入器：" + payload;
    case TarnellError::Kind::readerFailed: return "读取失败：" + payload;
    case TarnellError::Kind::writerFailed: return "写入失败：" + payload;
    case TarnellError::Kind::exportFailed: return "导出失败：" + payload;
    case TarnellError::Kind::unsupportedContainer: return "不支持的容器：" + payload;
    case TarnellError::Kind::noVideoTrack: return "文件里没有视频轨道";
    case TarnellError::Kind::badRange: return "入点必须小于出点";
    case TarnellError::Kind::cancelled: return "已取消";
    }
    // Reached just for a value outside the enumeration.
    return {};
}

} // namespace

// The members are initialized in the order they are declared, so describe reads payload_ after the
// move has filled it.
TarnellError::TarnellError(Kind kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)), description_(describe(kind_, payload_))
{
}
