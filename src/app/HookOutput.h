#pragma once

#include <QString>

// How the development hooks and self-tests write: whole UTF-8 lines, so that
// a script reading a pipe never sees half a line, and numbers in one form
// whatever the user's locale.
namespace devhooks {

// One line and a line feed to standard output, flushed at once (standard
// output is a pipe when a script reads it).
void writeOutLine(const QString& line);
// One line and a line feed to standard error, unbuffered.
void writeErrLine(const QString& line);

// The shortest decimal text that reads back to the same double, always with
// a fractional part or an exponent: 6.0, 0.5, 12.345, 1e+16.
QString plainNumber(double value);

} // namespace devhooks
