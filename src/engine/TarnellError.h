#pragma once

#include <exception>
#include <string>

// The engine's one error type. Descriptions are the Chinese texts the user sees
// (through the export runner); they are not translated here.
class TarnellError : public std::exception {
public:
    enum class Kind {
        cannotCreateReader,
        cannotCreateWriter,
        readerFailed,
        writerFailed,
        exportFailed,
        unsupportedContainer,
        noVideoTrack,
        badRange,
        cancelled,
    };

    explicit TarnellError(Kind kind, std::string payload = {});

    static TarnellError cannotCreateReader(std::string detail) { return TarnellError(Kind::cannotCreateReader, std::move(detail)); }
    static TarnellError cannotCreateWriter(std::string detail) { return TarnellError(Kind::cannotCreateWriter, std::move(detail)); }
    static TarnellError readerFailed(std::string detail) { return TarnellError(Kind::readerFailed, std::move(detail)); }
    static TarnellError writerFailed(std::string detail) { return TarnellError(Kind::writerFailed, std::move(detail)); }
    static TarnellError exportFailed(std::string detail) { return TarnellError(Kind::exportFailed, std::move(detail)); }
    static TarnellError unsupportedContainer(std::string extension) { return TarnellError(Kind::unsupportedContainer, std::move(extension)); }
    static TarnellError noVideoTrack() { return TarnellError(Kind::noVideoTrack); }
    static TarnellError badRange() { return TarnellError(Kind::badRange); }
    static TarnellError cancelled() { return TarnellError(Kind::cancelled); }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    // The user-facing text, UTF-8.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The platform error underneath (a negative AVERROR or errno value), when
    // one caused this failure; 0 otherwise. Lets callers map disk-full and
    // permission failures to their own short messages.
    int underlyingError() const { return underlyingError_; }
    TarnellError& withUnderlyingError(int code)
    {
        underlyingError_ = code;
        return *this;
    }

    // The output's file system refused the name it was to have (EINVAL or
    // EILSEQ from creating a file by that name). The errno alone cannot say
    // so: from the muxer the same codes mean a bad parameter.
    bool nameRefused() const { return nameRefused_; }
    TarnellError& withNameRefused()
    {
        nameRefused_ = true;
        return *this;
    }

private:
    Kind kind_;
    std::string payload_;
    std::string description_;
    int underlyingError_ = 0;
    bool nameRefused_ = false;
};
