/*
 * Turns preferences, counts and selections into the texts and numbers the window shows. The
 * functions keep no state of their own and work from their arguments, so a caller asks again after
 * each change. Some results have already been through L() or Lf() while others are plain source
 * strings that the caller looks up, as the inspector does with the destination and naming labels.
 */
#include "ui/mainwindow/InspectorLabels.h"

#include "model/AppState.h"
#include "model/MediaAssets.h"
#include "store/DisplayName.h"
#include "store/Loc.h"
#include "ui/mainwindow/DurationText.h"

#include <QFileInfo>
#include <algorithm>

namespace inspectorlabels {
namespace {

const QString kFolderMode = QStringLiteral("folder");
const QString kDefaultTemplate = QStringLiteral("{原名}");

} // namespace

const QStringList& namingTokens()
{
    static const QStringList tokens{kDefaultTemplate, QStringLiteral("{序号}"), QStringLiteral("{时长}"),
        QStringLiteral("{日期}")};
    return tokens;
}

// Drops the first and last character, so "{原名}" becomes "原名"; the token must have its braces.
QString tokenLabel(const QString& token)
{
    return token.mid(1, token.size() - 2);
}

QString destinationLabel(const Prefs& prefs)
{
    if (prefs.outputMode == kFolderMode && !prefs.outputFolder.isEmpty()) {
        // A folder stored with a trailing slash still shows its own name.
        QString folder = prefs.outputFolder;
        // "/mnt/out//" becomes "/mnt/out" and shows "out". The size test keeps a lone "/", which
        // has no file name and is shown as it is.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const QString name = QFileInfo(folder).fileName();
        return displayname::isolated(name.isEmpty() ? folder : name);
    }
    return QStringLiteral("原文件同目录");
}

bool sourceFolderChecked(const Prefs& prefs)
{
    // Folder mode without a folder exports next to the sources.
    return prefs.outputMode != kFolderMode || prefs.outputFolder.isEmpty();
}

QString currentTemplate(const Prefs& prefs)
{
    return prefs.nameTemplate.isEmpty() ? kDefaultTemplate : prefs.nameTemplate;
}

QString namingLabel(const Prefs& prefs)
{
    const QString current = currentTemplate(prefs);
    // Only a template that is exactly one token gets that token's name; "{原名}_{序号}" counts as
    // custom.
    if (namingTokens().contains(current))
        return tokenLabel(current);
    return QStringLiteral("自定义");
}

double progressFraction(int64_t done, int64_t total)
{
    // An empty batch gives 0 and avoids a division by zero.
    if (total < 1)
        return 0;
    return double(done) / double(total);
}

double progressFillWidth(double availableWidth, double fraction)
{
    // Keeps a sliver of 4 visible at the very start.
    return std::max(4.0, availableWidth * fraction);
}

QString progressCounter(int64_t done, int64_t total)
{
    return QString::number(done) + QLatin1Char('/') + QString::number(total);
}

QString selectionSummary(const AppState& state, const std::function<QString(const QString&)>& sizeText)
{
    const qsizetype count = state.selection().size();
    if (count == 0)
        return L(QStringLiteral("未选择"));
    if (count == 1) {
        // The selected clip itself: after a rubber band the current source
        // can be another one. A selection naming no listed clip falls back
        // to the current source.
        const QList<SourceItem> selected = state.selectedItems();
        const std::optional<SourceItem> described =
            selected.isEmpty() ? state.currentItem() : std::optional<SourceItem>(selected.first());
        // With neither a listed clip nor a current source, control falls through to the total
        // below, which then reads one clip and "00:00".
        if (described)
            return Lf(QStringLiteral("已选 1 条 · %@ · %@"), durationText(described->activeDuration()),
                sizeText ? sizeText(described->url()) : MediaAssets::fileSizeText(described->url()));
    }
    // The count comes from the selection, the sum only from its listed clips.
    double total = 0;
    for (const SourceItem& item : state.selectedItems())
        total += item.activeDuration();
    return Lf(QStringLiteral("已选 %d 条 · 合计 %@"), count, durationText(total));
}

QString totalDuration(const AppState& state)
{
    // Adds the exact durations and rounds once at the end: three clips of 0.4 s make 1.2 and read
    // "00:01", where rounding each would give zero.
    double total = 0;
    for (const SourceItem& item : state.sources())
        total += item.activeDuration();
    return durationText(total);
}

} // namespace inspectorlabels
