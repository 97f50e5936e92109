/*
 * Checks the length, the trailing padding and each remaining character first, then leaves the
 * conversion to Qt.
 */
#include "services/StrictBase64.h"

namespace {

bool inAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

std::optional<QByteArray> decodeStrictBase64(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // At most two trailing "=" count as padding. A third stays in the part checked below and is
    // refused there: "A===" fails at index 1.
    qsizetype padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (qsizetype i = 0; i < text.size() - padding; ++i)
        if (!inAlphabet(text[i]))
            return std::nullopt;
    // Qt's decoder alone would pass missing padding and stray characters.
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}
