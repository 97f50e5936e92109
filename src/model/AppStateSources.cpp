#include "model/AppState.h"

#include "store/DisplayName.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "system/UserDefaults.h"

#include <QLocale>
#include <QPointer>
#include <cerrno>
#include <functional>

namespace {

// The file name contains the query, letter case ignored under the current
// locale's case rules.
bool matchesQuery(const SourceItem& item, const QString& query)
{
    const QLocale locale;
    return locale.toLower(item.fileName()).contains(locale.toLower(query));
}

QString exportRunningText()
{
    return L(QStringLiteral("导出进行中，先等它结束"));
}

} // namespace

QList<QUuid> AppState::visibleSourceIDs() const
{
    QList<QUuid> ids;
    for (const SourceItem& item : sources_)
        if (query_.isEmpty() || matchesQuery(item, query_))
            ids.append(item.id());
    return ids;
}

void AppState::moveSelection(int delta)
{
    if (sources_.isEmpty())
        return;
    const QList<QUuid> visible = visibleSourceIDs();
    if (visible.isEmpty())
        return;
    const qsizetype current = primaryID_ ? visible.indexOf(*primaryID_) : -1;
    qsizetype target = std::min<qsizetype>(current + delta, visible.size() - 1);
    if (target < 0) {
        if (current == 0)
            return;
        target = 0;
    } else if (target == current) {
        return;
    }
    const QUuid id = visible[target];
    select(id, false, false, {});
    emit steppedToSource(id);
}

void AppState::selectAll()
{
    if (sources_.isEmpty())
        return;
    QSet<QUuid> all;
    for (const SourceItem& item : sources_)
        all.insert(item.id());
    setSelection(all);
    if (!primaryID_)
        setPrimaryID(sources_.first().id());
    setStatus(QStringLiteral("已选 ") + QString::number(selection_.size()) + QStringLiteral(" 条"));
}

void AppState::removeSource(QUuid id)
{
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [&id](const SourceItem& item) { return item.id() == id; });
    if (found == sources_.end())
        return;
    if (isPlaying_)
        pause();
    const QString name = found->fileName();
    const qsizetype position = found - sources_.begin();
    updateSources([position](QList<SourceItem>& list) { list.removeAt(position); });
    QSet<QUuid> selection = selection_;
    selection.remove(id);
    setSelection(selection);
    if (primaryID_ == id) {
        if (sources_.isEmpty()) {
            setPrimaryID(std::nullopt);
            setSelection({});
        } else {
            setPrimaryID(sources_.first().id());
            setSelection({sources_.first().id()});
        }
    }
    setPlayhead(0);
    const std::optional<SourceItem> current = currentItem();
    setZoom(current ? current->zoom : 1.0, current ? current->viewStart : 0.0);
    releasePlayer();
    // The source that takes the removed one's place needs its pictures and
    // waveform as much as one the user clicked.
    visualsForCurrent();
    setStatus(QStringLiteral("已移除 · ") + displayname::isolated(name) + QStringLiteral(" · 剩 ") + QString::number(sources_.size())
              + QStringLiteral(" 条"));
    autosave();
}

void AppState::removeSelected()
{
    // A running import may go on; a running export batch holds the sources.
    if (isExporting()) {
        setStatus(exportRunningText());
        return;
    }
    QSet<QUuid> ids = selection_;
    if (ids.isEmpty() && primaryID_)
        ids.insert(*primaryID_);
    if (ids.isEmpty())
        return;
    if (isPlaying_)
        pause();
    const qsizetype removed = ids.size();
    updateSources([&ids](QList<SourceItem>& list) {
        list.removeIf([&ids](const SourceItem& item) { return ids.contains(item.id()); });
    });
    setSelection({});
    if (sources_.isEmpty()) {
        setPrimaryID(std::nullopt);
    } else {
        setPrimaryID(sources_.first().id());
        setSelection({sources_.first().id()});
    }
    setPlayhead(0);
    const std::optional<SourceItem> current = currentItem();
    setZoom(current ? current->zoom : 1.0, current ? current->viewStart : 0.0);
    releasePlayer();
    visualsForCurrent();
    setStatus(QStringLiteral("已移除 ") + QString::number(removed) + QStringLiteral(" 条素材 · 剩 ")
              + QString::number(sources_.size()) + QStringLiteral(" 条"));
    autosave();
}

void AppState::watchLanguageSwitches(Loc& loc)
{
    connect(&loc, &Loc::relaunchFailed, this, &AppState::setStatus);
    loc.switchRefusal = [model = QPointer<AppState>(this)]() -> std::optional<QString> {
        if (model && model->isExporting())
            return exportRunningText();
        return std::nullopt;
    };
}

namespace {

// Why no setting can be saved, in the user's words: a read-only disk and a
// folder without write permission by name, anything else as the system
// says it. The cause leads, the folder follows: a long line is cut in the
// middle.
QString settingsWriteProblemText(const UserDefaults::WriteProblem& problem)
{
    const QString folder = displayname::isolated(problem.folder);
    switch (problem.systemError) {
    case EROFS:
        return Lf(QStringLiteral("设置无法保存：磁盘是只读的（%@）"), folder);
    case EACCES:
    case EPERM:
        return Lf(QStringLiteral("设置无法保存：没有写入权限（%@）"), folder);
    default:
        return Lf(QStringLiteral("设置无法保存：%@"), displayname::visible(problem.detail));
    }
}

} // namespace

void AppState::watchSettingsFile(UserDefaults& defaults)
{
    // Written from whichever thread saved a setting; the status line and
    // the interface language are the main thread's.
    const auto sayOnMainThread = [model = QPointer<AppState>(this)](std::function<QString()> text) {
        if (!model)
            return;
        QMetaObject::invokeMethod(model.data(), [model, text] {
            if (model)
                model->showNotice(text());
        });
    };
    defaults.setSetAsideHandler([sayOnMainThread](const QString& copyPath) {
        sayOnMainThread([copyPath] {
            return Lf(QStringLiteral("设置文件无法读取，原文件已保留为 %@"), displayname::isolated(copyPath));
        });
    });
    defaults.setWriteProblemHandler([sayOnMainThread](const UserDefaults::WriteProblem& problem) {
        sayOnMainThread([problem] { return settingsWriteProblemText(problem); });
    });
}

void AppState::watchPrefsRecord(PrefsStore& prefs)
{
    prefs.setRecordSetAsideHandler([model = QPointer<AppState>(this)](const QString& asideKey, const QString& file) {
        if (model)
            model->showNotice(Lf(QStringLiteral("设置中有无法读取的值，已改用默认值；原记录已保留为 %@（在 %@ 中）"),
                                 displayname::isolated(asideKey), displayname::isolated(file)));
    });
}

void AppState::showNotice(const QString& notice)
{
    // A project's open says it with its summary, which takes the line once
    // the import has merged.
    if (!pendingStatusSuffix.isEmpty())
        pendingNotices += (pendingNotices.isEmpty() ? QString() : QStringLiteral(" · ")) + notice;
    const QString earlier = noticeStillShown();
    shownNotice_ = earlier.isEmpty() ? notice : earlier + QStringLiteral(" · ") + notice;
    setStatus(shownNotice_);
}

QString AppState::noticeStillShown() const
{
    return status_ == shownNotice_ ? shownNotice_ : QString();
}

void AppState::clearSources()
{
    if (isExporting()) {
        setStatus(exportRunningText());
        return;
    }
    if (isPlaying_)
        pause();
    const qsizetype count = sources_.size();
    setSources({});
    // Clearing the list is the user letting go of the project's missing media too.
    keptProjectEntries.clear();
    projectEntryOtherKeys.clear();
    setSelection({});
    setPrimaryID(std::nullopt);
    setPlayhead(0);
    releasePlayer();
    setStatus(QStringLiteral("已清空列表（") + QString::number(count) + QStringLiteral(" 条）"));
    // With an empty list nothing is written, so the last saved project stays.
    autosave();
}

void AppState::releasePlayer()
{
    removeTimeObserver();
    startingPlayback = false;
    const bool hadPlayer = player != nullptr;
    if (player) {
        player->setFailureHandler({});
        player->pause();
        player->unload();
        player.reset();
    }
    playerBroken = false;
    // The released player's seeks have ended with it; none may hold the next.
    seeking = false;
    pendingSeek.reset();
    lastSeekTarget = -1;
    lastSeekTolerant = false;
    ++playerGeneration;
    setIsPlaying(false);
    ++scrubGeneration;
    if (hadPlayer)
        emit playerChanged();
}
