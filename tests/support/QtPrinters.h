/*
 * Prints strings and bytes in quotes, so that empty text shows, and sizes as 640x480; gtest picks
 * these overloads by argument type.
 */
#pragma once

// Readable gtest failure messages for Qt values.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << 'x' << size.height();
}
