#include "model/ImportExpansion.h"

#include "model/ModelRecords.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace fs = std::filesystem;

namespace importexpansion {

bool hasVideoExtension(const std::string& path)
{
    // Like the file name's extension everywhere else: a leading dot alone
    // (".mp4") names a hidden file, not an extension.
    std::string extension = fs::path(path).extension().string();
    if (extension.size() < 2)
        return false;
    extension.erase(0, 1);
    return videoExtensions().contains(QString::fromStdString(extension).toLower());
}

namespace {

// Every path an import has already standardized is one that lexical
// normalisation hands back unchanged, and the model asks for the key of each
// source several times per merge and save: telling them apart by one scan
// spares the path parsing.
template <typename Text>
bool isStandardizedText(const Text& path)
{
    const auto size = static_cast<std::size_t>(path.size());
    if (size < 2 || path[0] != u'/' || path[size - 1] == u'/')
        return false;
    std::size_t start = 1; // the first character of the current component
    for (std::size_t i = 1; i <= size; ++i) {
        if (i < size && path[i] != u'/')
            continue;
        const std::size_t length = i - start;
        if (length == 0 || (length == 1 && path[start] == u'.')
            || (length == 2 && path[start] == u'.' && path[start + 1] == u'.'))
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

bool isStandardized(std::string_view path)
{
    return isStandardizedText(path);
}

bool isStandardized(QStringView path)
{
    // A lone surrogate would not survive the trip through UTF-8 that the
    // full standardization takes, so such a path is never "already standard".
    for (const QChar c : path) {
        if (c.isSurrogate())
            return false;
    }
    return isStandardizedText(path);
}

std::string standardizedPath(const std::string& path)
{
    if (path.empty() || isStandardized(std::string_view(path)))
        return path;
    std::error_code error;
    fs::path absolute = fs::path(path).is_absolute() ? fs::path(path) : fs::absolute(path, error);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

void walkFolder(const fs::path& folder, std::vector<std::string>& files)
{
    std::error_code error;
    // Symbolic links to folders are not followed (no loops, no walking out of
    // the dropped tree); folders we may not read are passed over.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        if (isHidden(entry.path())) {
            if (entry.is_directory(error))
                it.disable_recursion_pending();
            error.clear();
            continue;
        }
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && hasVideoExtension(entry.path().string()))
            files.push_back(entry.path().string());
    }
}

} // namespace

bool naturalLess(const std::string& a, const std::string& b)
{
    const QString left = QString::fromStdString(a);
    const QString right = QString::fromStdString(b);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            qsizetype iEnd = i;
            while (iEnd < left.size() && isDigit(left[iEnd]))
                ++iEnd;
            qsizetype jEnd = j;
            while (jEnd < right.size() && isDigit(right[jEnd]))
                ++jEnd;
            // Compare by value without converting: drop leading zeros, then
            // the longer run is larger, else the first differing digit decides.
            qsizetype iStart = i;
            while (iStart + 1 < iEnd && left[iStart] == QLatin1Char('0'))
                ++iStart;
            qsizetype jStart = j;
            while (jStart + 1 < jEnd && right[jStart] == QLatin1Char('0'))
                ++jStart;
            const qsizetype leftDigits = iEnd - iStart;
            const qsizetype rightDigits = jEnd - jStart;
            if (leftDigits != rightDigits)
                return leftDigits < rightDigits;
            for (qsizetype k = 0; k < leftDigits; ++k) {
                if (left[iStart + k] != right[jStart + k])
                    return left[iStart + k] < right[jStart + k];
            }
            i = iEnd;
            j = jEnd;
            continue;
        }
        const char32_t l = QChar::toCaseFolded(left[i].unicode());
        const char32_t r = QChar::toCaseFolded(right[j].unicode());
        if (l != r)
            return l < r;
        ++i;
        ++j;
    }
    return (left.size() - i) < (right.size() - j);
}

Expansion expandImportURLs(const std::vector<std::string>& paths, bool keepGivenOrder)
{
    const auto byName = [](const std::string& a, const std::string& b) {
        return naturalLess(fs::path(a).filename().string(), fs::path(b).filename().string());
    };
    Expansion expansion;
    std::vector<std::string> found;
    for (const std::string& given : paths) {
        if (given.empty())
            continue;
        const fs::path path = standardizedPath(given);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status))
            continue;
        if (fs::is_directory(status)) {
            const auto first = static_cast<std::ptrdiff_t>(found.size());
            walkFolder(path, found);
            if (keepGivenOrder)
                std::stable_sort(found.begin() + first, found.end(), byName);
        } else if (!hasVideoExtension(path.string())) {
            ++expansion.skipped;
        } else if (fs::is_regular_file(status)) {
            // A FIFO or device named like a movie is passed over unread.
            found.push_back(path.string());
        }
    }

    std::unordered_set<std::string> seen;
    for (const std::string& file : found) {
        const std::string key = standardizedPath(file);
        if (!seen.insert(key).second)
            continue;
        // The model holds paths as text: a name that is not UTF-8 would come
        // back as another name, so it is told about instead of lost.
        if (QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())).toUtf8()
            != QByteArray(file.data(), static_cast<qsizetype>(file.size()))) {
            ++expansion.undecodable;
            continue;
        }
        expansion.files.push_back(file);
    }
    if (!keepGivenOrder)
        std::stable_sort(expansion.files.begin(), expansion.files.end(), byName);
    return expansion;
}

} // namespace importexpansion
