/*
 * Exercises the JSON settings store against real files in temporary folders. Most tests prepare
 * defaults.json or its folder in some state, change a value through one instance, and then look at
 * the disk or at a fresh instance, because the instance that made the change also answers from
 * memory. Together they pin down that a change is written at once and merged with what is on disk,
 * that damaged contents are copied aside first, and that a file which can't be read is left alone.
 * Failed writes have to keep the value in memory and be reported once.
 */
#include "system/UserDefaults.h"
#include "support/ReadOnlyMount.h"
#include "support/WithoutCapabilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace {

// Creates the parent folder as needed and replaces any earlier contents. The assertion returns
// only from this helper, so after a failed open the calling test still goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(UserDefaults, ValuesAndDataSurviveANewInstanceAndStayApart)
{
    QTemporaryDir folder;
    {
        // The block ends this instance before the next one is made, so the values below can have
        // come only from the disk.
        UserDefaults defaults(QStringLiteral("suite"), folder.path());
        EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
        defaults.setData(QStringLiteral("json"), QByteArray("{\"a\":1}"));
        // The length is given because the bytes include a zero, at which a plain string would end.
        // 0xff can't occur in UTF-8, so these bytes can't be stored as JSON text as they are.
        defaults.setData(QStringLiteral("binary"), QByteArray("\xff\x00\x01", 3));
        defaults.setValue(QStringLiteral("list"), QJsonArray{1.5, 2});
        defaults.setValue(QStringLiteral("text"), QStringLiteral("文字"));
        // Four setters, four writes: none is held back to be saved together with a later one.
        EXPECT_EQ(defaults.writeCount(), 4);
    }
    UserDefaults reread(QStringLiteral("suite"), folder.path());
    EXPECT_EQ(reread.filePath(), folder.filePath(QStringLiteral("suite/defaults.json")));
    EXPECT_EQ(reread.data(QStringLiteral("json")), QByteArray("{\"a\":1}"));
    EXPECT_EQ(reread.data(QStringLiteral("binary")), QByteArray("\xff\x00\x01", 3));
    EXPECT_EQ(reread.value(QStringLiteral("list")).toArray(), (QJsonArray{1.5, 2}));
    // A text is not a data value, and a data value is not a plain value.
    EXPECT_FALSE(reread.data(QStringLiteral("text")).has_value());
    // Data is kept apart from plain values: value() gives undefined for its key, while contains()
    // finds keys of both kinds.
    EXPECT_TRUE(reread.value(QStringLiteral("json")).isUndefined());
    EXPECT_TRUE(reread.contains(QStringLiteral("json")));

    reread.remove(QStringLiteral("json"));
    // A fresh instance is asked, which shows that the removal reached the file and not just the
    // memory of reread.
    EXPECT_FALSE(UserDefaults(QStringLiteral("suite"), folder.path()).contains(QStringLiteral("json")));
}

TEST(UserDefaults, AWriteKeepsKeysAnotherInstanceWroteMeanwhile)
{
    QTemporaryDir folder;
    UserDefaults first(QStringLiteral("suite"), folder.path());
    // Both instances exist before either writes, so this one never loaded "a". Its write of "b"
    // keeps "a" only if it takes in what the file holds at that moment.
    UserDefaults second(QStringLiteral("suite"), folder.path());
    first.setValue(QStringLiteral("a"), 1);
    second.setValue(QStringLiteral("b"), 2);
    UserDefaults reread(QStringLiteral("suite"), folder.path());
    EXPECT_EQ(reread.value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(reread.value(QStringLiteral("b")).toInt(), 2);
}

TEST(UserDefaults, AnUnreadableFileIsSetAsideBeforeItIsReplaced)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("suite/defaults.json"));
    const auto contents = [](const QString& file) {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray("(missing)");
    };
    // Each damage keeps its own copy: a later one never replaces the first.
    const QByteArray damages[] = {"not json {", "[\"an array\"]", "\xff\xfe"};
    const QString asides[] = {path + ".unreadable", path + ".unreadable-2", path + ".unreadable-3"};
    // Each round damages the good file the round before left. In round 1 the array goes to
    // ".unreadable-2", and the inner loop checks that ".unreadable" still holds "not json {".
    for (int i = 0; i < 3; ++i) {
        writeFile(path, damages[i]);
        UserDefaults defaults(QStringLiteral("suite"), folder.path());
        // Damaged contents count as no settings at all; the instance starts empty and can still be
        // used.
        EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
        defaults.setValue(QStringLiteral("a"), i);
        EXPECT_EQ(UserDefaults(QStringLiteral("suite"), folder.path()).value(QStringLiteral("a")).toInt(), i);
        for (int kept = 0; kept <= i; ++kept)
            EXPECT_EQ(contents(asides[kept]), damages[kept]) << kept;
    }

    // Two processes find the same damage: the first sets it aside and writes
    // a good file, which the second then does not take for a second damage.
    writeFile(path, "{ damaged again");
    UserDefaults first(QStringLiteral("suite"), folder.path());
    UserDefaults second(QStringLiteral("suite"), folder.path());
    first.setValue(QStringLiteral("a"), 1);
    // This instance loaded the damaged text, but by now the file holds the good {"a": 1}. Its
    // write has to go by the present contents: it adds "b", keeps "a" and makes no fifth copy.
    second.setValue(QStringLiteral("b"), 2);
    EXPECT_EQ(contents(path + ".unreadable-4"), QByteArray("{ damaged again"));
    EXPECT_FALSE(QFileInfo::exists(path + ".unreadable-5"));
    const UserDefaults reread(QStringLiteral("suite"), folder.path());
    EXPECT_EQ(reread.value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(reread.value(QStringLiteral("b")).toInt(), 2);
}

// Running as root, file modes do not stop a read; these cases fail the read
// whoever runs them. (A mode 0600 file of another user fails it the same way.)
TEST(UserDefaults, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // make puts something unreadable at the path before the store is opened; unchanged tells
    // afterwards whether it is still there as it was.
    struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        std::function<bool(const QString& path)> unchanged;
    };
    // A valid file over the size limit: its contents are unknown to us.
    QByteArray large = "{\"velmora.prefs.v1\":{\"@data\":\"{}\"},\"padding\":\"";
    // 17 << 20 is 17,825,792 bytes of padding inside a JSON string, so the file is well formed and
    // only its size can stop the read.
    large += QByteArray(17 << 20, 'x');
    large += "\"}";
    // The first case's functions hold large by reference, so it has to outlive this list.
    const std::vector<Case> cases{
        {"a valid file larger than the limit", [&](const QString& path) { writeFile(path, large); },
            [&](const QString& path) {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) && file.readAll() == large;
            }},
        {"a folder in place of the file", [](const QString& path) { QDir().mkpath(path + QStringLiteral("/inside")); },
            [](const QString& path) { return QFileInfo(path + QStringLiteral("/inside")).isDir(); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("suite/defaults.json"));
        each.make(path);
        UserDefaults defaults(QStringLiteral("suite"), folder.path());
        // The problem is known as soon as the instance is made, before any change is asked for.
        EXPECT_TRUE(defaults.readProblem().has_value());
        defaults.setValue(QStringLiteral("a"), 7);
        EXPECT_EQ(defaults.value(QStringLiteral("a")).toInt(), 7) << "the program goes on with it in memory";
        // Unlike damaged contents, which are copied aside and replaced, a file that could not be
        // read blocks the write, and an explicit synchronize() does not force it.
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_EQ(defaults.writeCount(), 0);
        EXPECT_TRUE(each.unchanged(path));
        // Hidden entries are listed too, so neither a copy set aside nor a leftover temporary file
        // may lie beside the original.
        EXPECT_EQ(QDir(folder.filePath(QStringLiteral("suite"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("defaults.json")});
    }
}

TEST(UserDefaults, AFailedWriteIsRetriedBySynchronize)
{
    QTemporaryDir folder;
    // A plain file where the suite's folder should be makes every write fail.
    writeFile(folder.filePath(QStringLiteral("suite")), "in the way");
    UserDefaults defaults(QStringLiteral("suite"), folder.path());
    defaults.setValue(QStringLiteral("a"), 1);
    EXPECT_EQ(defaults.value(QStringLiteral("a")).toInt(), 1);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.writeCount(), 0);

    // With the plain file gone the folder can be made. No setter is called again, so synchronize()
    // has to write the change still waiting from the failed attempt.
    QFile::remove(folder.filePath(QStringLiteral("suite")));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(QStringLiteral("suite"), folder.path()).value(QStringLiteral("a")).toInt(), 1);
}

// Dotfile managers link the file in from elsewhere: the link stays, and the
// file it leads to gets every write.
TEST(UserDefaults, ALinkedFileStaysALinkAndGetsEveryWrite)
{
    QTemporaryDir folder;
    const QString kept = folder.filePath(QStringLiteral("dotfiles/velmora.json"));
    const QString path = folder.filePath(QStringLiteral("suite/defaults.json"));
    writeFile(kept, "{\"a\": 1}");
    QDir().mkpath(folder.filePath(QStringLiteral("suite")));
    // A relative link is resolved from the folder it lies in, here suite, and not from the working
    // folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/velmora.json"), path));

    UserDefaults defaults(QStringLiteral("suite"), folder.path());
    EXPECT_EQ(defaults.value(QStringLiteral("a")).toInt(), 1);
    // Two writes, because one that replaced the link with a plain file would also keep the next
    // one from reaching the linked file.
    defaults.setValue(QStringLiteral("b"), 2);
    defaults.setValue(QStringLiteral("c"), 3);
    EXPECT_EQ(defaults.writeCount(), 2);

    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), QFileInfo(kept).absoluteFilePath());
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read from the linked file itself: "a" was there before, "b" and "c" came through the link.
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored, (QJsonObject{{"a", 1}, {"b", 2}, {"c", 3}}));
    // Nothing but the link may remain in its folder, so no temporary file is left beside it.
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("suite"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("defaults.json")});
}

// A damaged file copied aside is said at once on stderr, and told to the
// handler once: the one set later hears of a copy made before it.
TEST(UserDefaults, AFileSetAsideIsSaidOnStderrAndToTheHandlerOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("suite/defaults.json"));
    writeFile(path, "not json {");
    UserDefaults defaults(QStringLiteral("suite"), folder.path());

    // Capture has to start before the change, since the copy is made and announced during that
    // call.
    testing::internal::CaptureStderr();
    defaults.setValue(QStringLiteral("a"), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path.toStdString() + " could not be read"), std::string::npos) << said;
    EXPECT_NE(said.find((path + ".unreadable").toStdString()), std::string::npos) << said;

    QStringList told;
    // The copy was made before there was a handler, so setting the handler is what delivers its
    // path; the next line finds it without another write.
    defaults.setSetAsideHandler([&](const QString& copy) { told << copy; });
    EXPECT_EQ(told, QStringList{path + ".unreadable"});
    testing::internal::CaptureStderr();
    defaults.setValue(QStringLiteral("a"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a good file is just written";
    EXPECT_EQ(told.size(), 1);

    // Damaged again while the handler is there: told at the write.
    writeFile(path, "[\"an array\"]");
    // The instance loaded the file long before this damage, so it has to look at the file again
    // when it writes. The name ".unreadable" is taken, so the copy becomes ".unreadable-2".
    defaults.setValue(QStringLiteral("a"), 3);
    EXPECT_EQ(told, (QStringList{path + ".unreadable", path + ".unreadable-2"}));
}

// A settings folder nothing can be written into loses no change of this run
// (each stays in memory) and is said once, with why, however many changes
// follow; the handler set after the first failure still hears of it.
// Without write permission (checked without root's capabilities, which
// write anywhere) and on a disk mounted read-only.
TEST(UserDefaults, AFolderThatCannotBeWrittenIsSaidOnce)
{
    // run calls work while the folder can't be written and hands back the text work made, or no
    // value when such a folder can't be set up here. expectedError is the errno the store should
    // then report.
    struct Case {
        const char* what;
        int expectedError;
        std::function<std::optional<std::string>(const std::filesystem::path& folder,
                                                 const std::function<std::string()>& work)>
            run;
    };
    const Case cases[] = {
        {"no write permission", EACCES,
         [](const std::filesystem::path& folder, const std::function<std::string()>& work) {
             // Mode 0555 stops only a process without root's capabilities, so work runs without
             // them. The mode is put back to 0755 afterwards, so that the temporary folder can be
             // emptied again. If the capabilities could not be dropped, the result is discarded.
             const std::filesystem::path suite = folder / "suite";
             ::chmod(suite.c_str(), 0555);
             std::string result;
             const bool unprivileged = testsupport::runWithoutCapabilities([&] { result = work(); });
             ::chmod(suite.c_str(), 0755);
             return unprivileged ? std::optional<std::string>(result) : std::nullopt;
         }},
        {"a read-only disk", EROFS, testsupport::runOnReadOnlyMount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("suite/defaults.json"));
        writeFile(path, "{\"a\": 1}");
        // All that is observed goes into one string, which is compared after run has returned and
        // the folder's state is restored.
        const std::optional<std::string> seen = c.run(folder.path().toStdString(), [&] {
            UserDefaults defaults(QStringLiteral("suite"), folder.path());
            testing::internal::CaptureStderr();
            // The first failure comes while no handler is set, so it can show only on stderr. The
            // handler set next has to hear of it, and the second failure, for "b", must not add
            // another report.
            defaults.setValue(QStringLiteral("a"), 2);
            const std::string said = testing::internal::GetCapturedStderr();
            std::vector<UserDefaults::WriteProblem> told;
            defaults.setWriteProblemHandler([&](const UserDefaults::WriteProblem& problem) { told.push_back(problem); });
            defaults.setValue(QStringLiteral("b"), 3);
            // A successful synchronize() would put "written; " in front and so break the
            // comparison below.
            std::string result = defaults.synchronize() ? "written; " : "";
            result += "told " + std::to_string(told.size());
            for (const UserDefaults::WriteProblem& problem : told)
                result += " error " + std::to_string(problem.systemError) + " in " + problem.folder.toStdString();
            // The two numbers are joined without a gap: "a" as 2 and "b" as 3 give "23", which
            // shows that both changes are held in memory.
            result += "; values " + std::to_string(defaults.value(QStringLiteral("a")).toInt())
                + std::to_string(defaults.value(QStringLiteral("b")).toInt());
            const std::string folderPath = QFileInfo(path).absolutePath().toStdString();
            result += "; said " + std::to_string(said.find("cannot be saved in " + folderPath) != std::string::npos);
            return result;
        });
        ASSERT_TRUE(seen) << "no read-only folder could be made here";
        // For the first case on Linux, where EACCES is 13, this reads "told 1 error 13 in", then
        // the suite folder's path, then "; values 23; said 1".
        EXPECT_EQ(*seen, "told 1 error " + std::to_string(c.expectedError) + " in "
                             + QFileInfo(path).absolutePath().toStdString() + "; values 23; said 1");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("{\"a\": 1}")) << "the file on disk is as it was";
    }
}
