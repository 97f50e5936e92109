#include "diagnostics/StallWatch.h"

#include "diagnostics/PrivateLog.h"

#include <QDir>
#include <QTime>
#include <unistd.h>

#include <cstdio>

QString StallWatch::logPath()
{
    return QDir(diagnosticsFolder()).filePath("stall.log");
}

void StallWatch::log(const QString& text)
{
    // One append-mode write per line keeps lines whole when several threads
    // log at once. Texts carry file names: escaped, they stay on one line.
    appendPrivatelyCapped(logPath(),
                          (QTime::currentTime().toString("HH:mm:ss") + ' ' + escapedForLog(text) + '\n').toUtf8(),
                          maxLogBytes);
}

int64_t StallWatch::residentMemoryMB()
{
    // statm: total and resident sizes in pages.
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr)
        return -1;
    unsigned long long totalPages = 0;
    unsigned long long residentPages = 0;
    const int fields = std::fscanf(file, "%llu %llu", &totalPages, &residentPages);
    std::fclose(file);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (fields != 2 || pageSize <= 0)
        return -1;
    return static_cast<int64_t>((residentPages * static_cast<unsigned long long>(pageSize)) >> 20);
}
