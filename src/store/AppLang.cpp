/*
 * Converts the language choice to a raw text and a label, and finds the choice again from the raw
 * text.
 */
#include "store/AppLang.h"

std::optional<AppLang> AppLang::fromRawValue(const QString& raw)
{
    // Compares with rawValue(), so a new case must also be in allCases to be found. Letter case
    // matters: "EN" gives none.
    for (Case value : allCases) {
        if (AppLang(value).rawValue() == raw)
            return AppLang(value);
    }
    return std::nullopt;
}

QString AppLang::rawValue() const
{
    switch (value_) {
    case zh:
        return QStringLiteral("zh");
    case en:
        return QStringLiteral("en");
    case system:
        break;
    }
    return QStringLiteral("system");
}

QString AppLang::displayName() const
{
    switch (value_) {
    case zh:
        return QStringLiteral("简体中文");
    case en:
        return QStringLiteral("English");
    case system:
        break;
    }
    return QStringLiteral("跟随系统");
}
