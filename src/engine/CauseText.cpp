/*
 * Turns an error code into a short Chinese phrase for the user. FFmpeg's own codes are matched
 * first, then system errno values of either sign, and whatever is left gets FFmpeg's description
 * behind a general prefix. Several codes share a phrase where the user would see the same cause.
 */
#include "engine/CauseText.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

std::string causeText(int error)
{
    // Matched with the sign intact, because FFmpeg's own codes are negative numbers outside the
    // errno range.
    switch (error) {
    case AVERROR_EOF: return "文件提前结束";
    case AVERROR_INVALIDDATA: return "数据已损坏或无法识别";
    case AVERROR_EXIT:
    case AVERROR_EXTERNAL: return "操作被中断";
    case AVERROR_BUG:
    case AVERROR_BUG2: return "媒体库内部错误";
    case AVERROR_BUFFER_TOO_SMALL: return "媒体库内部错误";
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_ENCODER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
    case AVERROR_PATCHWELCOME: return "不支持的格式或编码";
    case AVERROR_EXPERIMENTAL: return "媒体库对这种格式或编码的支持尚属试验";
    case AVERROR_BSF_NOT_FOUND:
    case AVERROR_FILTER_NOT_FOUND:
    case AVERROR_OPTION_NOT_FOUND:
    case AVERROR_PROTOCOL_NOT_FOUND: return "媒体库缺少所需的组件";
    case AVERROR_STREAM_NOT_FOUND: return "找不到所需的音视频轨道";
    case AVERROR_INPUT_CHANGED:
    case AVERROR_OUTPUT_CHANGED: return "媒体参数在中途改变";
    case AVERROR_UNKNOWN: return "未知错误";
    default: break;
    }
    // FFmpeg passes system errors on as negated errno values, while system calls leave them
    // positive in errno. Dropping the sign lets -ENOENT and ENOENT reach the same case.
    switch (error < 0 ? -error : error) {
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径里有一段不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EACCES:
    case EPERM: return "没有权限";
    case EROFS: return "磁盘是只读的";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EFBIG: return "文件超出了允许的大小";
    case EEXIST: return "同名文件已存在";
    case ENAMETOOLONG: return "文件名太长";
    case ELOOP: return "符号链接构成循环";
    case EXDEV: return "不能跨磁盘移动";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case ENOMEM: return "内存不足";
    case EIO: return "读写出错（磁盘或连接可能有问题）";
    case ENXIO:
    case ENODEV: return "设备不可用（外接盘可能已断开）";
    case ESTALE: return "网络文件已失效（可能已在别处被改动）";
    case ETIMEDOUT: return "读写超时";
    case EINTR: return "操作被中断";
    case EBUSY:
    case ETXTBSY: return "文件正被占用";
    case EINVAL: return "参数无效";
    case EPIPE: return "连接已断开";
    // On Linux EWOULDBLOCK equals EAGAIN, and ENOTSUP equals EOPNOTSUPP below; a case for either
    // would be a duplicate label and not compile.
    case EAGAIN: return "资源暂时不可用";
    case ENOSYS:
    case EOPNOTSUPP: return "系统不支持这项操作";
    case EOVERFLOW:
    case ERANGE: return "数值超出范围";
    default: break;
    }
    // Rarer codes: FFmpeg's own words, and the number where it has none.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror() expects the negative form, so a positive errno is negated first.
    av_strerror(error < 0 ? error : AVERROR(error), text, sizeof text);
    return std::string("其他错误：") + text;
}
