#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Why a source file cannot be read, told from the file system alone.
struct SourceProblem {
    std::string text; // the program's own words, e.g. "找不到源文件"
    int error = 0;    // the AVERROR behind it
};

// The problem with `path` when it is missing, lies behind a part that is no
// folder, cannot be read for lack of permission, is a link loop, a folder,
// no regular file or empty; none when it is a readable, non-empty file.
std::optional<SourceProblem> sourceProblem(const std::filesystem::path& path);
