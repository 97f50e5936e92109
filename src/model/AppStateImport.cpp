// The import pipeline: dropped or chosen paths become new sources. Folder
// walking and probing run on a pool thread; everything that touches the model
// runs on the main thread, so the window never waits for a disk or a demuxer.
#include "model/AppState.h"

#include "engine/Codecs.h"
#include "engine/Probe.h"
#include "model/ImportSummary.h"
#include "model/ProjectDialogs.h"
#include "system/Clock.h"
#include "store/Loc.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

bool importDebug()
{
    return qEnvironmentVariable("IMPORTDBG") == QLatin1String("1");
}

// Runs work on a pool thread, then done with its result on the main thread,
// unless the state is gone by then.
template <typename Result, typename Work, typename Done>
void inBackground(AppState* state, Work work, Done done)
{
    QPointer<AppState> weak(state);
    QThreadPool::globalInstance()->start([weak, work = std::move(work), done = std::move(done)]() mutable {
        Result result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, done = std::move(done), result = std::move(result)]() mutable {
                if (weak)
                    done(*weak, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

std::vector<std::string> toStd(const QStringList& paths)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        out.push_back(path.toStdString());
    return out;
}

} // namespace

void AppState::handleDrop(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    setIsDropTargeted(false);
    importURLs(paths);
}

void AppState::openImportPanel()
{
    if (dialogs_ == nullptr)
        return;
    const QStringList chosen = dialogs_->chooseImportPaths();
    if (!chosen.isEmpty())
        importURLs(chosen);
}

importexpansion::Expansion AppState::expandImportURLs(const QStringList& paths, bool keepGivenOrder)
{
    return importexpansion::expandImportURLs(toStd(paths), keepGivenOrder);
}

void AppState::importURLs(const QStringList& paths, const RestoreMap& restore)
{
    setStatus(L(QStringLiteral("正在读取…")));
    beginImport();
    const double startSeconds = Clock::system().now();
    inBackground<importexpansion::Expansion>(
        this, [paths, keepGivenOrder = !restore.isEmpty()] { return expandImportURLs(paths, keepGivenOrder); },
        [restore, startSeconds](AppState& state, importexpansion::Expansion expansion) {
            if (!expansion.files.empty()) {
                QStringList files;
                for (const std::string& file : expansion.files)
                    files << QString::fromStdString(file);
                state.startImport(files, expansion.skipped, restore, startSeconds, expansion.undecodable);
                return;
            }
            state.endImport();
            if (expansion.undecodable > 0)
                state.setStatus(QString::fromStdString(
                    importsummary::summary(0, 0, {}, expansion.skipped, {}, expansion.undecodable)));
            else
                state.setStatus(expansion.skipped == 0
                                    ? L(QStringLiteral("没有可导入的文件"))
                                    : QString::fromStdString(importsummary::nothingRecognised(expansion.skipped)));
            emit state.importFinished();
        });
}

void AppState::startImport(const QStringList& files, int skipped, const RestoreMap& restore, double startSeconds,
                           int undecodable)
{
    if (importDebug())
        std::fprintf(stderr, "IMPORT start files=%lld\n", static_cast<long long>(files.size()));
    setStatus(QStringLiteral("正在读取 ") + QString::number(files.size()) + QStringLiteral(" 个文件…"));
    inBackground<QList<ImportCandidate>>(
        this, [files] { return prepareImport(files); },
        [restore, skipped, startSeconds, undecodable](AppState& state, QList<ImportCandidate> candidates) {
            state.mergeImported(std::move(candidates), restore, skipped, startSeconds, undecodable);
        });
}

QList<AppState::ImportCandidate> AppState::prepareImport(const QStringList& files)
{
    QList<ProbedFile> probed = probeFiles(files);
    QList<ImportCandidate> candidates;
    candidates.reserve(probed.size());
    for (ProbedFile& file : probed) {
        ImportCandidate candidate;
        candidate.key = projectKey(file.path);
        candidate.identity = FileIdentity::of(file.path);
        if (ContainerSupport::canPassThrough(file.info.video.codec))
            candidate.item.emplace(file.path, std::move(file.info));
        else
            candidate.codecName = file.info.video.codecName;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

QList<AppState::ProbedFile> AppState::probeFiles(const QStringList& files)
{
    QList<ProbedFile> results;
    for (const QString& file : files) {
        // A file the probe cannot read is dropped without a word, as the
        // summary counts only what it can name.
        try {
            results.push_back({file, Probe::info(file.toStdString(), true)});
        } catch (...) {
        }
    }
    return results;
}

namespace {

// A saved time on the source's pictures. Saved times used to lie on the
// rate's grid from time 0, and an export began (or ended) at the first
// picture at or after one. On a source whose pictures start later (a
// transport stream's sound comes first) such a time lies between two
// pictures: it goes to that first picture, so the segment exports the frames
// it did and the preview shows them. Times on a source whose pictures start
// at 0, and times up to its first picture, stay as they were.
double onThePictures(double t, const SourceItem& item)
{
    const FrameGrid grid = item.frameGrid();
    if (!(grid.seconds(0) > 0) || !(t > grid.seconds(0)))
        return t;
    return grid.seconds(grid.frameAtOrAfter(t));
}

// A saved range made to fit the clip it belongs to: on its pictures, never
// before 0 or past the end, and at least 50 ms long unless the clip ends first.
Segment restoredSegment(double start, double end, const SourceItem& item)
{
    const double duration = item.duration();
    if (std::isnan(start))
        start = 0;
    if (std::isnan(end))
        end = 0;
    start = onThePictures(start, item);
    end = onThePictures(end, item);
    const double in = std::min(duration, std::max(start, 0.0));
    const double out = std::min(duration, std::max(end, in + 0.05));
    return Segment(in, out);
}

} // namespace

bool AppState::restoreFittedSegments(const RestoreMap& restore) const
{
    if (restore.isEmpty())
        return false;
    for (const SourceItem& item : sources_) {
        const auto saved = restore.constFind(projectKey(item.url()));
        if (saved == restore.constEnd())
            continue;
        if (saved->size() != item.segments.size())
            return true;
        for (qsizetype index = 0; index < saved->size(); ++index) {
            const Segment& segment = item.segments.at(index);
            if (segment.inPoint != saved->at(index).first || segment.outPoint != saved->at(index).second)
                return true;
        }
    }
    return false;
}

void AppState::mergeImported(QList<ImportCandidate> candidates, const RestoreMap& restore, int skipped,
                             double startSeconds, int undecodable)
{
    // A duplicate is the same file: the same path, or another path to the
    // same device and inode (a link). Names differing only in case are not.
    QSet<QString> keys;
    QSet<QPair<quint64, quint64>> identities;
    keys.reserve(sources_.size() + candidates.size());
    identities.reserve(sources_.size() + candidates.size());
    const auto identityKey = [](const FileIdentity& identity) {
        return QPair<quint64, quint64>(identity.device, identity.inode);
    };
    for (const SourceItem& item : std::as_const(sources_)) {
        keys.insert(projectKey(item.url()));
        if (const std::optional<FileIdentity> identity = item.fileIdentity ? item.fileIdentity : FileIdentity::of(item.url()))
            identities.insert(identityKey(*identity));
    }

    // A clip back at the path of an entry the project kept while it was
    // missing (a drive mounted again, a card put back) takes that entry's
    // segments, whichever road brought it; the source carries them from then
    // on. An entry of this run's own restore map is the project's import.
    QHash<QString, std::size_t> keptAt;
    for (std::size_t index = 0; index < keptProjectEntries.size(); ++index) {
        const KeptProjectEntry& kept = keptProjectEntries[index];
        if (!kept.entry.damaged && !restore.contains(projectEntryKeys.value(kept.position)))
            keptAt.insert(projectEntryKeys.value(kept.position), index);
    }
    std::vector<bool> taken(keptProjectEntries.size(), false);
    RestoreMap reclaimed;

    std::vector<std::string> rejected;
    QSet<QString> rejectedKeys;
    QSet<QString> duplicateKeys; // other paths to a file already listed
    QList<SourceItem> added;
    added.reserve(candidates.size());
    for (ImportCandidate& candidate : candidates) {
        if (!candidate.item) {
            rejected.push_back(std::move(candidate.codecName));
            rejectedKeys.insert(candidate.key);
            continue;
        }
        if (keys.contains(candidate.key))
            continue;
        if (candidate.identity && identities.contains(identityKey(*candidate.identity))) {
            duplicateKeys.insert(candidate.key);
            continue;
        }
        keys.insert(candidate.key);
        if (candidate.identity)
            identities.insert(identityKey(*candidate.identity));
        candidate.item->fileIdentity = candidate.identity;
        SourceItem& item = *candidate.item;
        QList<std::pair<double, double>> saved = restore.value(candidate.key);
        if (const auto kept = keptAt.constFind(candidate.key); kept != keptAt.constEnd()) {
            for (const auto& pair : keptProjectEntries[*kept].entry.segmentPairs())
                saved.push_back(pair);
            taken[*kept] = true;
            reclaimed.insert(candidate.key, saved);
        }
        if (!saved.isEmpty()) {
            item.segments.clear();
            for (const auto& [start, end] : saved)
                item.segments.push_back(restoredSegment(start, end, item));
            item.activeIndex = 0;
        }
        added.push_back(std::move(item));
    }

    if (!reclaimed.isEmpty()) {
        std::vector<KeptProjectEntry> left;
        left.reserve(keptProjectEntries.size());
        for (std::size_t index = 0; index < keptProjectEntries.size(); ++index) {
            if (!taken[index])
                left.push_back(std::move(keptProjectEntries[index]));
        }
        keptProjectEntries = std::move(left);
    }

    const qsizetype addedCount = added.size();
    if (!added.isEmpty())
        updateSources([&added](QList<SourceItem>& list) {
            // Into an empty list the new sources go as they are, without a copy.
            if (list.isEmpty())
                list = std::move(added);
            else
                list.append(std::move(added));
        });

    if (!primaryID_) {
        setPrimaryID(sources_.isEmpty() ? std::nullopt : std::optional<QUuid>(sources_.first().id()));
        if (primaryID_)
            setSelection({*primaryID_});
        setZoom(1.0, 0);
    }
    releasePlayer();

    QString opened = pendingStatusSuffix;
    pendingStatusSuffix.clear();
    QString readNote = std::exchange(pendingReadNote, QString());
    const QString notices = std::exchange(pendingNotices, QString());
    if (!restore.isEmpty()) {
        // The project's own import: its entries now in the list are written
        // from the list; the others (unreadable, refused) stay kept as they are.
        // `keys` holds the key of every source now listed: those there before
        // the merge and those it added.
        qsizetype notImported = 0;
        qsizetype duplicates = pendingProjectDuplicates;
        pendingProjectDuplicates = 0;
        for (auto kept = keptProjectEntries.begin(); kept != keptProjectEntries.end();) {
            if (!kept->pending) {
                ++kept;
                continue;
            }
            const QString key = projectKey(QString::fromStdString(kept->entry.path));
            if (!restore.contains(key)) {
                ++kept;
            } else if (keys.contains(key)) {
                kept = keptProjectEntries.erase(kept);
            } else if (duplicateKeys.contains(key)) {
                kept = keptProjectEntries.erase(kept);
                ++duplicates;
            } else {
                // A refused clip is named by the summary's own clause.
                kept->pending = false;
                if (!rejectedKeys.contains(key))
                    ++notImported;
                ++kept;
            }
        }
        const qsizetype missing = pendingProjectMissing + notImported;
        pendingProjectMissing = 0;
        if (!opened.isEmpty() && missing > 0)
            opened += QStringLiteral(" · 缺失 ") + QString::number(missing) + QStringLiteral(" 个素材");
        if (!opened.isEmpty() && duplicates > 0)
            opened += QStringLiteral(" · 已去掉 ") + QString::number(duplicates) + QStringLiteral(" 个重复条目");
    }
    const std::string suffix = opened.toStdString();
    const QString summary = QString::fromStdString(importsummary::summary(
        static_cast<int>(addedCount), static_cast<int>(sources_.size()), suffix, skipped, rejected, undecodable));
    setStatus(summary);
    endImport();

    // Covers for the first forty sources only: a long list would otherwise
    // queue hundreds of decodes at once.
    for (qsizetype index = 0; index < std::min<qsizetype>(sources_.size(), 40); ++index) {
        if (sources_[index].thumbnails.isEmpty())
            loadCover(index);
    }
    if (const std::optional<qsizetype> current = currentIndex())
        loadVisuals(*current);

    sanitizeSegments();
    for (qsizetype index = 0; index < sources_.size(); ++index)
        cleanSegments(index);
    // Segments the restore (or a clip back at a kept entry's path) had to fit
    // to their clip (past the end of a clip that is shorter today, inverted,
    // too short to keep) are fitted for editing only: the project file keeps
    // a copy of itself as it stood before the first write over it.
    if (projectURL_ && (restoreFittedSegments(restore) || restoreFittedSegments(reclaimed))) {
        knownProjectFiles->keepCopyOf(projectURL_->toStdString(), projectdisk::AsideReason::fitted);
        if (readNote.isEmpty())
            readNote = L(QStringLiteral("部分片段已按素材调整"));
    }
    lastSetAsideNote.clear();
    // The summary keeps its place when this save moves a file aside: the
    // note of what the save did with it follows, in place of the open's own
    // note of what its reading left out. Notices that came before the
    // summary (the settings at launch) lead the line, where its middle cut
    // leaves their first words.
    if (autosave()) {
        const QString note = lastSetAsideNote.isEmpty() ? readNote : lastSetAsideNote;
        const auto clause = [](const QString& text) { return text.isEmpty() ? QString() : QStringLiteral(" · ") + text; };
        if (!note.isEmpty() || !notices.isEmpty())
            setStatus((notices.isEmpty() ? QString() : notices + QStringLiteral(" · ")) + summary + clause(note));
    }

    if (importDebug())
        std::fprintf(stderr, "IMPORT done %.2fs sources=%d\n", Clock::system().now() - startSeconds,
                     static_cast<int>(sources_.size()));
    emit importFinished();
}
