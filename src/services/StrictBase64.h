#pragma once

#include <QByteArray>
#include <optional>

// Standard base64 (RFC 4648 alphabet, "=" padding) read strictly: the length
// is a multiple of four, padding only at the end, nothing outside the
// alphabet — no white space, no line breaks. The empty text gives no bytes.
std::optional<QByteArray> decodeStrictBase64(const QByteArray& text);
