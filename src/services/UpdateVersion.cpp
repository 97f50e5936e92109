#include "services/UpdateVersion.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace UpdateVersion {
namespace {

// Decimal digits with an optional sign, nothing else, within 64 bits.
std::optional<qint64> wholeNumber(const QString& part)
{
    qsizetype start = 0;
    if (part.startsWith(u'+') || part.startsWith(u'-'))
        start = 1;
    if (start == part.size())
        return std::nullopt;
    for (qsizetype i = start; i < part.size(); ++i)
        if (part[i] < u'0' || part[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // QString::toLongLong accepts surrounding blanks, which the loop above
    // has already ruled out, and reports overflow through ok.
    const qint64 value = part.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

bool isNewer(const QString& a, const QString& b)
{
    const QStringList left = a.split(u'.', Qt::SkipEmptyParts);
    const QStringList right = b.split(u'.', Qt::SkipEmptyParts);
    const qsizetype count = std::max(left.size(), right.size());
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < count; ++i) {
        const QString& x = i < left.size() ? left[i] : zero;
        const QString& y = i < right.size() ? right[i] : zero;
        const std::optional<qint64> xNumber = wholeNumber(x);
        const std::optional<qint64> yNumber = wholeNumber(y);
        if (xNumber && yNumber) {
            if (*xNumber != *yNumber)
                return *xNumber > *yNumber;
            continue;
        }
        if (x != y) {
            // Code point order: UTF-16 units would put a character beyond
            // U+FFFF before U+E000.
            const QList<uint> xPoints = x.toUcs4();
            const QList<uint> yPoints = y.toUcs4();
            return std::lexicographical_compare(yPoints.begin(), yPoints.end(), xPoints.begin(), xPoints.end());
        }
    }
    return false;
}

} // namespace UpdateVersion
