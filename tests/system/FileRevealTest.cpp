/*
 * Drives revealInFileManager through a fake backend that records what it is asked and opens
 * nothing. The recorder's answer to the show request picks the path: true ends it there, false
 * leads on to opening the containing folders.
 */
#include "system/FileReveal.h"

#include <gtest/gtest.h>

namespace {

using filereveal::Backend;

struct Recorder {
    QStringList shown;
    QList<QUrl> opened;
    int showCalls = 0;

    // The callbacks keep a pointer to this recorder, so it must outlive the backend it returns.
    // The answer is given before showItems returns.
    Backend backend(bool fileManagerAnswers)
    {
        Backend b;
        b.showItems = [this, fileManagerAnswers](const QStringList& uris, std::function<void(bool)> done) {
            ++showCalls;
            shown = uris;
            done(fileManagerAnswers);
        };
        b.openFolder = [this](const QUrl& folder) {
            opened.append(folder);
            return true;
        };
        return b;
    }
};

TEST(FileReveal, TheFileManagerIsAskedToShowTheFilesThemselves)
{
    Recorder recorder;
    filereveal::revealInFileManager({"/clips/a b.mp4", "", "/clips/c#1.mov"}, recorder.backend(true));
    EXPECT_EQ(recorder.shown, QStringList({"file:///clips/a%20b.mp4", "file:///clips/c%231.mov"}));
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST(FileReveal, WithoutAFileManagerTheContainingFoldersOpenNeverTheFiles)
{
    Recorder recorder;
    filereveal::revealInFileManager({"/a/1.mp4", "/b/2.mp4", "/a/3.mp4", "/c/4.mp4", "/d/5.mp4"},
                                    recorder.backend(false));
    // Five files lie in four folders: the second /a is a duplicate, and the fourth folder, /d, is
    // not opened.
    EXPECT_EQ(recorder.opened, QList<QUrl>({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b"),
                                            QUrl::fromLocalFile("/c")}));
}

TEST(FileReveal, OnlyEmptyPathsRevealNothing)
{
    Recorder recorder;
    filereveal::revealInFileManager({"", ""}, recorder.backend(false));
    EXPECT_EQ(recorder.showCalls, 0);
    EXPECT_TRUE(recorder.opened.isEmpty());
}

} // namespace
