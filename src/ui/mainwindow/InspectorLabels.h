#pragma once

#include "store/Prefs.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class AppState;

// What the inspector and the status footer show, worked out from the
// preferences and the model. The label functions answer the Chinese
// interface text; callers pass it through L.
namespace inspectorlabels {

// The four naming tokens, in menu order.
const QStringList& namingTokens();
// The naming label of one token ("{序号}" → "序号").
QString tokenLabel(const QString& token);

// "原文件同目录", or the last path component of the chosen folder when the
// mode is "folder" and a folder is set.
QString destinationLabel(const Prefs& prefs);
// Whether the destination menu marks "原文件同目录": whenever exports go
// next to their sources.
bool sourceFolderChecked(const Prefs& prefs);
// The template in force: the stored one, "{原名}" when empty.
QString currentTemplate(const Prefs& prefs);
// "原名", "序号", "时长" or "日期" for a template that is exactly that token,
// "自定义" for anything else.
QString namingLabel(const Prefs& prefs);

// Finished share of a batch, 0 without jobs.
double progressFraction(int64_t done, int64_t total);
// Width of the progress fill: never narrower than 4 points.
double progressFillWidth(double availableWidth, double fraction);
// The counter under the bar, "3/4" (never looked up).
QString progressCounter(int64_t done, int64_t total);

// The footer's selection summary, already looked up. `sizeText` gives the
// size text of a file (MediaAssets::fileSizeText by default).
QString selectionSummary(const AppState& state,
                         const std::function<QString(const QString&)>& sizeText = {});
// The footer's total: the active segments of every source.
QString totalDuration(const AppState& state);

} // namespace inspectorlabels
