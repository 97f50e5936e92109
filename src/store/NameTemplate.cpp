// The naming template of exported files: token expansion and the output base name.
#include "store/Prefs.h"
#include "store/PrintfFormat.h"

const std::array<QString, 4>& Prefs::templateTokens()
{
    static const std::array<QString, 4> tokens{
        QStringLiteral("{原名}"), QStringLiteral("{序号}"), QStringLiteral("{时长}"), QStringLiteral("{日期}")};
    return tokens;
}

QString Prefs::expandNameTemplate(const QString& base, int64_t index, const QDateTime& date,
                                  double durationSeconds) const
{
    // Plain replacements, in this order, each on the text the previous one
    // produced: a token inside the base name is expanded as well.
    QString name = nameTemplate.isEmpty() ? QStringLiteral("{原名}") : nameTemplate;
    name.replace(QStringLiteral("{原名}"), base);
    name.replace(QStringLiteral("{序号}"), formatPrintf(QStringLiteral("%02d"), {index}));
    name.replace(QStringLiteral("{时长}"), formatPrintf(QStringLiteral("%.1fs"), {durationSeconds}));
    name.replace(QStringLiteral("{日期}"), date.toLocalTime().toString(QStringLiteral("yyyyMMdd")));
    return name;
}

QString Prefs::outputName(const QString& base, int64_t index, bool severalOutputs, double durationSeconds,
                          const Clock& clock) const
{
    QString name = expandNameTemplate(base, index, clock.wallNow(), durationSeconds);
    if (severalOutputs && !nameTemplate.contains(QStringLiteral("{序号}")))
        name += formatPrintf(QStringLiteral("_%02d"), {index});
    return name;
}
