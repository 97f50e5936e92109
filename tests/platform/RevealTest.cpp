#include "platform/Reveal.h"

#include <gtest/gtest.h>

// Without a file manager on the bus, the folder is opened, never the file.
TEST(Reveal, FallbackOpensTheContainingFolder)
{
    const std::pair<QString, QString> cases[] = {
        {"/home/me/Cuts/clip.mp4", "file:///home/me/Cuts"},
        {"/home/me/Cuts/with space #1.mov", "file:///home/me/Cuts"},
        {"/clip.mp4", "file:///"},
    };
    for (const auto& [path, folder] : cases) {
        const QUrl url = revealFallbackFolder(path);
        EXPECT_TRUE(url.isLocalFile()) << path.toStdString();
        EXPECT_EQ(url.toString(), folder) << path.toStdString();
    }
}
