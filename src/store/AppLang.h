#pragma once

#include <QMetaType>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// The interface-language choice.
class AppLang {
public:
    enum Case : uint8_t { system, zh, en };

    constexpr AppLang(Case value = system) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // Exactly "system", "zh" or "en".
    static std::optional<AppLang> fromRawValue(const QString& raw);
    static constexpr std::array<Case, 3> allCases{system, zh, en};

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The label of the language picker; shown as is, never translated.
    QString displayName() const;

private:
    Case value_;
};

Q_DECLARE_METATYPE(AppLang)
