// Keys named twice in a project document. Qt's parser keeps one of them
// without a word, so a file holding such an object reads only in part.
#include "model/ProjectFile.h"

#include <set>
#include <string>
#include <vector>

namespace projectjson {

namespace {

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The four hexadecimal digits at `at` (the text is valid JSON: they are there).
char32_t hexAt(std::string_view json, std::size_t at)
{
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4 && i < json.size(); ++i) {
        const char c = json[i];
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// The string that starts at json[at] (its opening quote), escapes read;
// `at` moves past its closing quote.
std::string readString(std::string_view json, std::size_t& at)
{
    std::string text;
    ++at;
    while (at < json.size() && json[at] != '"') {
        if (json[at] != '\\') {
            text += json[at++];
            continue;
        }
        const char escaped = at + 1 < json.size() ? json[at + 1] : '"';
        at += 2;
        switch (escaped) {
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': {
            char32_t code = hexAt(json, at);
            at += 4;
            // A surrogate pair names one character.
            if (code >= 0xD800 && code < 0xDC00 && at + 6 <= json.size() && json[at] == '\\' && json[at + 1] == 'u') {
                const char32_t low = hexAt(json, at + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    at += 6;
                }
            }
            appendUtf8(text, code);
            break;
        }
        default: // '"', '\\', '/'
            text += escaped;
            break;
        }
    }
    ++at;
    return text;
}

} // namespace

bool hasDuplicateKeys(std::string_view json)
{
    // One frame per open object or array: an object's keys so far, and
    // whether its next string is a key.
    struct Frame {
        bool object = false;
        bool expectKey = false;
        std::set<std::string> keys;
    };
    std::vector<Frame> open;
    for (std::size_t at = 0; at < json.size();) {
        const char c = json[at];
        if (c == '"') {
            const bool isKey = !open.empty() && open.back().object && open.back().expectKey;
            std::string text = readString(json, at);
            if (isKey) {
                open.back().expectKey = false;
                if (!open.back().keys.insert(std::move(text)).second)
                    return true;
            }
            continue;
        }
        if (c == '{')
            open.push_back({true, true, {}});
        else if (c == '[')
            open.push_back({false, false, {}});
        else if ((c == '}' || c == ']') && !open.empty())
            open.pop_back();
        else if (c == ',' && !open.empty() && open.back().object)
            open.back().expectKey = true;
        ++at;
    }
    return false;
}

} // namespace projectjson
