#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Reading the start-up environment variables. A variable counts as set when
// its name is present, whatever its text, the empty text included; values
// that must be "1" or a word are compared exactly, letter case included.

std::optional<QString> environmentValue(const QString& name, const QProcessEnvironment& environment);
// True when the variable is set to exactly this text.
bool environmentEquals(const QString& name, const QString& text, const QProcessEnvironment& environment);

// The text read as strtod reads it in the C locale, or none. The whole text
// must be consumed; a text that begins with white space or NUL is refused.
std::optional<double> parseNumber(const QString& text);
// The parts that parseNumber accepts, in their order.
QList<double> parseNumberList(const QStringList& parts);
// One file URL per part, each taken as a file-system path (a relative path
// against the working folder).
QList<QUrl> fileURLsFromPaths(const QStringList& parts);
