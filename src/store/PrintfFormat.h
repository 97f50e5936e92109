#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

// One argument of a printf-style format: an integer, a floating-point number
// or a text.
class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(float v) : value_(static_cast<double>(v)) {}
    FormatArg(const QString& v) : value_(v) {}
    FormatArg(const char* v) : value_(QString::fromUtf8(v)) {}
    FormatArg(const std::string& v) : value_(QString::fromStdString(v)) {}

    const std::variant<int64_t, double, QString>& value() const { return value_; }

private:
    std::variant<int64_t, double, QString> value_;
};

// Fills a printf-style format in the C locale (the decimal separator is
// always a point, whatever the user's locale):
//   %d %i %ld %lld %u   integers (flags '-', '0', '+', ' ', width)
//   %f %.Nf %e %g       floating point, rounded as printf rounds
//   %@ %s               text (or any argument's plain form)
//   %%                  a percent sign
// A conversion without an argument gives nothing; an unknown conversion is
// copied as written. Numbers and texts are converted to what the conversion
// asks for rather than refused.
QString formatPrintf(const QString& format, std::initializer_list<FormatArg> args);
