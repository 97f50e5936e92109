#pragma once

#include <QHash>
#include <QString>
#include <span>

// The English texts of the interface, keyed by the Chinese text that the code
// writes. Keys show key caps as this platform names them ("Ctrl+K",
// "Alt+←", "Shift+→", "Ctrl+Shift+Z") and name the file manager, so a caller
// writes the Chinese text exactly as a row spells it.
namespace LocStrings {

struct Row {
    const char16_t* chinese;
    const char16_t* english;
};

// Every row, in the table's fixed order.
std::span<const Row> rows();
// Chinese → English, built once on first use and never changed.
const QHash<QString, QString>& table();

// Keys that callers outside this library need verbatim.
inline constexpr const char16_t* rightsNotice = u"© 2025 Velmora 保留所有权利";
inline constexpr const char16_t* relaunchFailed = u"无法自动重启，请手动重新打开 Velmora 以完成语言切换";

} // namespace LocStrings
