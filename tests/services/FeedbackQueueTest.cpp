/*
 * Exercises the feedback queue through its JSON file: tests change a queue, then compare it with
 * the file's text or with a second queue loaded from the same file. A rig supplies a private
 * folder and a fixed clock, and queues made from one rig share its file, so making another stands
 * for a restart or a second instance. The flush tests send through a fake service that either
 * answers at once from a script or holds a message until answer() is called, which leaves room to
 * change the queue or the file in between.
 */
#include "FeedbackTestSupport.h"

#include "system/AtomicFile.h"
#include "system/Clock.h"
#include "services/LocalServices.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;
using feedbacktest::FakeFeedbackService;
using feedbacktest::payload;

namespace {

// Permission bits of the path. A failed stat gives 0xFFFF, which no value masked with 0777 can
// equal, so a missing file fails the comparison instead of passing by chance.
unsigned modeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0xFFFF;
}

// A file that cannot be read comes back as an empty string, so the tests see it as a text mismatch
// and not as a crash.
std::string readText(const fs::path& path)
{
    return atomicfile::readRegularFile(path).bytes.value_or(std::string());
}

// A queue over a file in a fresh private folder, on a clock standing at
// 2001-01-01T01:30Z.
struct QueueRig {
    // Only the path is formed here. The "Velmora" folder itself is not created, which leaves that
    // to the queue's first write or to writeFile, and lets a test put something else in its place.
    explicit QueueRig(const std::string& stem) : folder(testsupport::freshFolder(stem) / "Velmora") {}

    // Each call loads a new queue from the same file. The queue is given a pointer to the rig's
    // clock, so the rig must outlive the queues it makes; declaring the rig first in a test
    // ensures that. The path is captured by value.
    std::unique_ptr<FeedbackQueue> make(std::size_t maxFileBytes = FeedbackQueue::defaultMaxFileBytes)
    {
        return std::make_unique<FeedbackQueue>(
            FeedbackQueue::Setup{[file = file()] { return file; }, &clock, maxFileBytes});
    }
    fs::path file() const { return folder / "feedback-queue.json"; }
    // Puts a file in place behind the queue's back. A failed ASSERT here leaves only this helper,
    // so the calling test carries on, with the failure recorded.
    void writeFile(const std::string& text)
    {
        fs::create_directories(folder);
        ASSERT_TRUE(atomicfile::write(file(), text));
    }

    fs::path folder;
    ManualClock clock{0, QDateTime(QDate(2001, 1, 1), QTime(1, 30), Qt::UTC)};
};

std::vector<QString> titles(const FeedbackQueue& queue)
{
    std::vector<QString> out;
    for (const QueuedFeedback& entry : queue.items())
        out.push_back(entry.payload.title);
    return out;
}

} // namespace

// Pins down the format on disk as well as the round trip, because a later run or another process
// has to read what this queue wrote.
TEST(FeedbackQueue, EnqueueWritesAPrettySortedPrivateFileThatReloadsEqual)
{
    QueueRig rig("fq-enqueue");
    auto queue = rig.make();
    ASSERT_TRUE(queue->enqueue(payload("a")));

    const std::string text = readText(rig.file());
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    ASSERT_TRUE(document.isArray());
    const QJsonObject element = document.array().at(0).toObject();
    EXPECT_EQ(element.keys(), (QStringList{"attempts", "createdAt", "id", "payload"}));
    EXPECT_EQ(element.value("payload").toObject().keys(),
              (QStringList{"appVersion", "body", "contact", "kind", "os", "title"}));
    // Times are stored as seconds since 2001-01-01T00:00Z. The rig's clock stands at 01:30Z on
    // that day, so the value is 1.5 * 3600 = 5400.
    EXPECT_EQ(element.value("createdAt").toDouble(), 5400.0);
    EXPECT_EQ(element.value("attempts").toInteger(), 0);
    const QString id = element.value("id").toString();
    // 32 hex digits and 4 hyphens make 36 characters. QUuid's default text has braces, 38
    // characters, and lower-case digits, so the queue has to format the id itself.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    // Pretty-printed, keys in order.
    EXPECT_LT(text.find("\"attempts\""), text.find("\"createdAt\""));
    EXPECT_NE(text.find("\n    {\n"), std::string::npos) << text;

    // A message can carry contact details, so the file and the folder the queue creates are open
    // to their owner alone.
    EXPECT_EQ(modeOf(rig.file()), 0600u);
    EXPECT_EQ(modeOf(rig.folder), 0700u);

    auto reloaded = rig.make();
    ASSERT_EQ(reloaded->pendingCount(), 1);
    EXPECT_EQ(reloaded->items(), queue->items());
    EXPECT_EQ(reloaded->items()[0].createdAt, QDateTime(QDate(2001, 1, 1), QTime(1, 30), Qt::UTC));
}

// Reading is lenient about the id's case and about members it does not know; writing is strict.
// The enqueue below forces the whole array to be rewritten, which is when "extra" and "more"
// vanish and the lower-case id turns upper-case.
TEST(FeedbackQueue, ReadsIdsInEitherCaseAndDropsUnknownMembersAtTheNextSave)
{
    QueueRig rig("fq-members");
    rig.writeFile(R"([{"attempts": 2, "createdAt": 0.5, "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
        "payload": {"kind": "idea", "title": "t", "body": "b", "contact": "", "appVersion": "-", "os": "Linux",
                    "extra": 1}, "more": true}])");
    auto queue = rig.make();
    ASSERT_EQ(queue->pendingCount(), 1);
    EXPECT_EQ(queue->items()[0].attempts, 2);
    EXPECT_EQ(queue->items()[0].id, QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    ASSERT_TRUE(queue->enqueue(payload("b")));
    const std::string text = readText(rig.file());
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_NE(text.find("0F8FAD5B-D9CB-469F-A165-70867728950E"), std::string::npos);
    EXPECT_FALSE(fs::exists(rig.file().string() + ".unreadable")) << "nothing was lost, nothing set aside";
}

// One damaged element must not take its readable neighbours with it. The damage is placed after
// the good element in some cases and before it in another, so loading has to go on past a bad
// element.
TEST(FeedbackQueue, DamagedElementsCostOnlyThemselvesAndTheFileIsKeptAside)
{
    const std::string good = R"({"attempts": 0, "createdAt": 1, "id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "payload": {"kind": "bug", "title": "kept", "body": "b", "contact": "", "appVersion": "-", "os": "Linux"}})";
    struct Case {
        const char* name;
        std::string file;
        std::vector<QString> loaded;
    };
    // The malformed id is a valid UUID in braces. QUuid::fromString accepts that form, so the
    // queue needs a stricter check than a successful parse. The last two files yield no elements
    // at all, hence the empty lists.
    const Case cases[] = {
        {"missing attempts", "[" + good + R"(, {"createdAt": 1, "id": "9F8FAD5B-D9CB-469F-A165-70867728950E",
            "payload": {"kind": "bug", "title": "x", "body": "b", "contact": "", "appVersion": "-", "os": "L"}}])",
         {"kept"}},
        {"malformed id", "[" + good + R"(, {"attempts": 0, "createdAt": 1, "id": "{9F8FAD5B-D9CB-469F-A165-70867728950E}",
            "payload": {"kind": "bug", "title": "x", "body": "b", "contact": "", "appVersion": "-", "os": "L"}}])",
         {"kept"}},
        {"payload member null", R"([{"attempts": 0, "createdAt": 1, "id": "9F8FAD5B-D9CB-469F-A165-70867728950E",
            "payload": {"kind": "bug", "title": null, "body": "b", "contact": "", "appVersion": "-", "os": "L"}}, )"
            + good + "]",
         {"kept"}},
        {"fractional attempts", "[" + good + R"(, {"attempts": 0.5, "createdAt": 1, "id": "9F8FAD5B-D9CB-469F-A165-70867728950E",
            "payload": {"kind": "bug", "title": "x", "body": "b", "contact": "", "appVersion": "-", "os": "L"}}])",
         {"kept"}},
        {"not JSON", "[{\"attempts\": ", {}},
        {"not an array", "{}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig(std::string("fq-damaged"));
        rig.writeFile(c.file);
        auto queue = rig.make();
        EXPECT_EQ(titles(*queue), c.loaded);
        // This save replaces the damaged file. It must succeed even when nothing could be loaded,
        // and by then the original bytes must be in the ".unreadable" copy.
        ASSERT_TRUE(queue->enqueue(payload("new")));
        std::vector<QString> expected = c.loaded;
        expected.push_back("new");
        EXPECT_EQ(titles(*rig.make()), expected);
        // The file the queue could not read in full is kept, not written over.
        EXPECT_EQ(readText(rig.file().string() + ".unreadable"), c.file);
    }
}

// A refused message must not stay in memory either: otherwise the list would show an entry that is
// not on disk, and a user who tries again would queue it twice.
TEST(FeedbackQueue, AFailedWriteKeepsNothingAndSaysWhy)
{
    QueueRig rig("fq-fail");
    auto queue = rig.make();
    ASSERT_TRUE(queue->enqueue(payload("first")));
    // A folder in the file's place: the rename over it fails.
    fs::remove(rig.file());
    // This obstacle works for root too, whereas a cleared write permission would not stop root.
    fs::create_directory(rig.file());
    const FeedbackQueue::Saved saved = queue->enqueue(payload("second"));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(titles(*queue), std::vector<QString>{"first"});
}

// The same queue object lives through both phases. It is built while its folder is unusable, so
// what it found then must not be taken as an empty file once the folder works: the next enqueue
// has to read the file again before it writes.
TEST(FeedbackQueue, AnUnusableFolderRefusesMessagesAndAFolderUsableLaterIsUsed)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& elsewhere)> block;
    };
    const Case cases[] = {
        // A link to a disk that is not mounted.
        {"dangling link", [](const fs::path& folder, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, folder);
         }},
        {"a file in its place", [](const fs::path& folder, const fs::path&) {
             ASSERT_TRUE(atomicfile::write(folder, "not a folder"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig("fq-unusable");
        // The link's target lies beside the queue's folder and does not exist yet, so the link
        // dangles until the directory is created further down.
        const fs::path elsewhere = rig.folder.parent_path() / "disk";
        c.block(rig.folder, elsewhere);
        auto queue = rig.make();

        const FeedbackQueue::Saved refused = queue->enqueue(payload("lost?"));
        EXPECT_FALSE(refused) << "never thanked for a message kept nowhere";
        EXPECT_FALSE(refused.error.isEmpty());
        EXPECT_EQ(queue->pendingCount(), 0);

        // The folder comes back (the disk is mounted), holding a message of
        // an earlier run: it is read, not written over.
        if (fs::is_symlink(rig.folder)) {
            // is_symlink looks at the link itself and not at its target, so it tells the two cases
            // apart even while the link dangles. Creating the target is enough to make the link
            // usable.
            fs::create_directory(elsewhere);
        } else {
            fs::remove(rig.folder);
            fs::create_directory(rig.folder);
        }
        rig.writeFile(R"([{"attempts": 0, "createdAt": 1, "id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
            "payload": {"kind": "bug", "title": "earlier", "body": "b", "contact": "", "appVersion": "-", "os": "L"}}])");
        ASSERT_TRUE(queue->enqueue(payload("kept")));
        // "earlier" comes first because it was already in the file, and the refused "lost?" does
        // not reappear.
        EXPECT_EQ(titles(*queue), (std::vector<QString>{"earlier", "kept"}));
        EXPECT_EQ(titles(*rig.make()), (std::vector<QString>{"earlier", "kept"}));
    }
}

TEST(FeedbackQueue, DefaultFileIsInThePerUserDataFolderNotTarnellHome)
{
    // XDG_DATA_HOME must be set where the tests run, as a path cannot be made from the null
    // pointer getenv returns for an unset variable.
    EXPECT_EQ(FeedbackQueue::defaultFile(), fs::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "feedback-queue.json");
}

// A file over the size limit could not be read back, so the queue must hold to the same limit when
// it writes. Near the limit, it has to give up the indented layout before it refuses a message.
TEST(FeedbackQueue, AQueueNeverWritesAFileLargerThanItReads)
{
    QueueRig rig("fq-large");
    constexpr std::size_t limit = 8192;
    // A compact file close to the limit: indented, it would be far larger.
    {
        // The filler uses the default limit, so it can write 25 messages indented, beyond the 8192
        // bytes the queue under test is allowed.
        auto filler = rig.make();
        while (filler->pendingCount() < 25)
            ASSERT_TRUE(filler->enqueue(payload(QString("message %1").arg(filler->pendingCount()))));
    }
    const QJsonDocument compact = QJsonDocument::fromJson(QByteArray::fromStdString(readText(rig.file())));
    const QByteArray compactBytes = compact.toJson(QJsonDocument::Compact);
    // These two checks keep the setup meaningful if the payload changes: compact, the 25 messages
    // leave more than 1000 bytes for one more; indented, they are already past the limit. The next
    // save can therefore only fit in a tighter layout.
    ASSERT_LT(std::size_t(compactBytes.size()), limit - 1000);
    ASSERT_GT(std::size_t(compact.toJson(QJsonDocument::Indented).size()), limit);
    rig.writeFile(compactBytes.toStdString());

    auto queue = rig.make(limit);
    ASSERT_EQ(queue->pendingCount(), 25);
    ASSERT_TRUE(queue->enqueue(payload("one more")));
    EXPECT_LE(fs::file_size(rig.file()), limit);
    auto reloaded = rig.make(limit);
    EXPECT_EQ(reloaded->items(), queue->items());
    EXPECT_FALSE(fs::exists(rig.file().string() + ".unreadable"));

    // A message that cannot fit is refused and the file stays as it was.
    const std::string before = readText(rig.file());
    FeedbackPayload huge = payload("huge");
    // The body alone is 8192 characters, the whole limit, so with any JSON around it the message
    // cannot fit in either layout.
    huge.body = QString(int(limit), QLatin1Char('x'));
    const FeedbackQueue::Saved refused = queue->enqueue(huge);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains("grow past")) << refused.error.toStdString();
    // The count is the 25 loaded messages plus "one more"; the refusal changes neither memory nor
    // disk.
    EXPECT_EQ(queue->pendingCount(), 26);
    EXPECT_EQ(readText(rig.file()), before);
}

// Two other processes (two instances on other data folders) queue at once,
// then this one, still holding the queue as it was before they started,
// delivers the messages it knew: each of theirs stays, in its order, and the
// delivered ones stay gone.
TEST(FeedbackQueue, ProcessesSharingTheFileLoseNoMessage)
{
    QueueRig rig("fq-shared");
    auto here = rig.make();
    ASSERT_TRUE(here->enqueue(payload("old-0")));
    ASSERT_TRUE(here->enqueue(payload("old-1")));
    // Starting gun for the writers. It lies outside the queue's folder, so it does not mix with
    // the queue's own files.
    const fs::path go = rig.folder.parent_path() / "go";
    constexpr int kEach = 60;
    const QString prefixes[2] = {"first", "second"};
    QProcess writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i].start(QStringLiteral(VELMORA_QUEUE_WRITER),
                         {QString::fromStdString(rig.file().string()), QString::number(kEach),
                          QString::fromStdString(go.string()), prefixes[i]});
        // The first output from a writer shows that it is up. Waiting for both before creating the
        // go file makes their writes overlap; otherwise the first could finish before the second
        // had started.
        ASSERT_TRUE(writers[i].waitForReadyRead(10'000)) << writers[i].readAllStandardError().toStdString();
    }
    ASSERT_TRUE(atomicfile::write(go, "go"));
    for (QProcess& writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(30'000));
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }

    // 2 old messages and 60 from each writer make 122. A writer that saved its own list without
    // first reading the other's additions would bring the count below that.
    EXPECT_EQ(rig.make()->pendingCount(), 2 + 2 * kEach) << "every message of both reached the file";

    auto service = std::make_shared<FakeFeedbackService>();
    // Two successes are enough, since this queue still knows only old-0 and old-1 and sends
    // nothing of the writers'.
    service->script = {std::nullopt, std::nullopt};
    std::optional<FeedbackQueue::FlushResult> result;
    here->flush(service, [&](FeedbackQueue::FlushResult r) { result = r; });
    EXPECT_EQ(result, (FeedbackQueue::FlushResult{2, 0}));

    const std::vector<QString> stored = titles(*rig.make());
    EXPECT_EQ(titles(*here), stored) << "the queue shows what the file holds after its write";
    for (const QString& prefix : prefixes) {
        std::vector<QString> own;
        // How the two writers interleave depends on scheduling, so the order is checked only
        // within each prefix.
        std::copy_if(stored.begin(), stored.end(), std::back_inserter(own),
                     [&](const QString& title) { return title.startsWith(prefix + "-"); });
        std::vector<QString> expected;
        for (int i = 0; i < kEach; ++i)
            expected.push_back(prefix + "-" + QString::number(i));
        EXPECT_EQ(own, expected) << prefix.toStdString();
    }
    // 122 stored messages less the 2 delivered leave 120. Writing back this queue's own stale list
    // would have lost them all.
    EXPECT_EQ(stored.size(), std::size_t(2 * kEach)) << "the delivered messages do not come back";
}

// ---- Flush ----

namespace {

ServiceFailure failure(const char* text)
{
    return ServiceError::network(QString::fromUtf8(text));
}

} // namespace

// An outcome of nullopt means delivered, and outcomes are used in queue order. The result holds
// the delivered count, then the failed count: "fail then succeed" gives {1, 1} and leaves "a" with
// one attempt. lastError keeps the latest failure, so "two" replaces "one" in the first case,
// while the later success in the second case does not clear "one".
TEST(FeedbackFlush, OutcomesTable)
{
    struct Case {
        const char* name;
        std::vector<std::optional<ServiceFailure>> outcomes;
        FeedbackQueue::FlushResult result;
        std::vector<QString> left;
        std::vector<int64_t> attempts;
        std::optional<QString> lastError;
    };
    const Case cases[] = {
        {"all fail", {failure("one"), failure("two")}, {0, 2}, {"a", "b"}, {1, 1}, QStringLiteral("网络错误：two")},
        {"fail then succeed", {failure("one"), std::nullopt}, {1, 1}, {"a"}, {1}, QStringLiteral("网络错误：one")},
        {"all succeed", {std::nullopt, std::nullopt}, {2, 0}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig("fq-flush");
        auto queue = rig.make();
        queue->enqueue(payload("a"));
        queue->enqueue(payload("b"));
        const std::vector<QueuedFeedback> before = queue->items();
        auto service = std::make_shared<FakeFeedbackService>();
        service->script.assign(c.outcomes.begin(), c.outcomes.end());
        std::optional<FeedbackQueue::FlushResult> result;
        queue->flush(service, [&](FeedbackQueue::FlushResult r) { result = r; });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(titles(*queue), c.left);
        // Comparing by index works because the messages left are the first ones of the original
        // list in every case. A case where "a" succeeds and "b" fails would need matching by id.
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            EXPECT_EQ(queue->items()[i].attempts, c.attempts[i]);
            // Identity and creation time never change.
            EXPECT_EQ(queue->items()[i].id, before[i].id);
            EXPECT_EQ(queue->items()[i].createdAt, before[i].createdAt);
        }
        EXPECT_EQ(queue->lastError(), c.lastError);
        // The time is set even when every message failed: it records that a flush ran, not that it
        // succeeded.
        EXPECT_TRUE(queue->lastSyncAt());
        EXPECT_EQ(rig.make()->items(), queue->items()) << "the file follows";
        if (c.left.empty()) {
            EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(readText(rig.file()))).array().size(), 0);
        }
    }
}

// The removals of a flush whose write failed are not forgotten: the next
// write applies them to the file as it then is, so the delivered messages
// are not sent again and what another process queued meanwhile stays.
TEST(FeedbackFlush, RemovalsThatCouldNotBeWrittenGoWithTheNextWrite)
{
    QueueRig rig("fq-retry");
    auto queue = rig.make();
    queue->enqueue(payload("a"));
    queue->enqueue(payload("b"));
    // Taken while the file still lists both messages, so that restoring it later brings back "a",
    // which will have been delivered by then.
    const std::string before = readText(rig.file());
    auto service = std::make_shared<FakeFeedbackService>();
    std::optional<FeedbackQueue::FlushResult> result;
    queue->flush(service, [&](FeedbackQueue::FlushResult r) { result = r; });
    // Delivers "a"; the flush then sends "b", which stays open until the next answer.
    service->answer();
    // A folder in the file's place: the flush cannot write.
    fs::remove(rig.file());
    fs::create_directory(rig.file());
    service->answer(failure("down"));
    EXPECT_EQ(result, (FeedbackQueue::FlushResult{1, 1}));
    EXPECT_EQ(titles(*queue), std::vector<QString>{"b"});

    fs::remove(rig.file());
    rig.writeFile(before);
    // The file now holds a, b and elsewhere, with no attempts counted. The enqueue of "c" has to
    // apply the pending changes to that list: drop "a", set b's attempts to 1, keep "elsewhere",
    // which this queue has never seen, and append "c".
    ASSERT_TRUE(rig.make()->enqueue(payload("elsewhere")));
    ASSERT_TRUE(queue->enqueue(payload("c")));
    auto reloaded = rig.make();
    EXPECT_EQ(titles(*reloaded), (std::vector<QString>{"b", "elsewhere", "c"}));
    EXPECT_EQ(reloaded->items()[0].attempts, 1);
}

// With nothing to send, the callback still comes, before flush returns, and the sync time is set,
// but no file is created and the service is not called.
TEST(FeedbackFlush, AnEmptyFlushWritesNothing)
{
    QueueRig rig("fq-empty");
    auto queue = rig.make();
    auto service = std::make_shared<FakeFeedbackService>();
    std::optional<FeedbackQueue::FlushResult> result;
    queue->flush(service, [&](FeedbackQueue::FlushResult r) { result = r; });
    EXPECT_EQ(result, (FeedbackQueue::FlushResult{0, 0}));
    EXPECT_FALSE(fs::exists(rig.file()));
    EXPECT_TRUE(queue->lastSyncAt());
    EXPECT_TRUE(service->received.empty());
}

TEST(FeedbackFlush, AMessageQueuedDuringAFlushSurvivesIt)
{
    QueueRig rig("fq-during");
    auto queue = rig.make();
    queue->enqueue(payload("a"));
    auto service = std::make_shared<FakeFeedbackService>();
    std::optional<FeedbackQueue::FlushResult> result;
    queue->flush(service, [&](FeedbackQueue::FlushResult r) { result = r; });
    ASSERT_EQ(service->pending.size(), 1u);
    // Queued while "a" is with the service. The flush must remove only what it delivered, and must
    // not write back the list as it was when it started.
    queue->enqueue(payload("late"));
    service->answer();
    EXPECT_EQ(result, (FeedbackQueue::FlushResult{1, 0}));
    EXPECT_EQ(titles(*queue), std::vector<QString>{"late"});
    EXPECT_EQ(service->received.size(), 1u) << "the late message is not part of this flush";
}

// The second flush starts while the first is still waiting for its answer to "a". It must not send
// "a" again, and it reports only after the first is done, when nothing is left: {0, 0}.
TEST(FeedbackFlush, TwoFlushesAtOnceSendEachMessageOnce)
{
    QueueRig rig("fq-two");
    auto queue = rig.make();
    queue->enqueue(payload("a"));
    queue->enqueue(payload("b"));
    auto service = std::make_shared<FakeFeedbackService>();
    std::vector<FeedbackQueue::FlushResult> results;
    queue->flush(service, [&](FeedbackQueue::FlushResult r) { results.push_back(r); });
    queue->flush(service, [&](FeedbackQueue::FlushResult r) { results.push_back(r); });
    while (!service->pending.empty())
        service->answer();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (FeedbackQueue::FlushResult{2, 0}));
    EXPECT_EQ(results[1], (FeedbackQueue::FlushResult{0, 0}));
    EXPECT_EQ(service->received.size(), 2u);
    EXPECT_EQ(queue->pendingCount(), 0);
}

// The local service delivers by enqueueing into the very queue that is being flushed. Each
// original is removed as delivered while its copy stays, so the titles match but the ids differ
// and attempts start at 0. The flush ends only because messages added during it are not part of
// it.
TEST(FeedbackFlush, ThroughTheLocalServiceEachMessageIsQueuedAgainUnderANewIdentity)
{
    QueueRig rig("fq-local");
    auto queue = rig.make();
    queue->enqueue(payload("a"));
    queue->enqueue(payload("b"));
    const std::vector<QueuedFeedback> before = queue->items();
    std::optional<FeedbackQueue::FlushResult> result;
    // The service gets a plain pointer to the queue, so the queue must live until the result has
    // arrived.
    queue->flush(std::make_shared<LocalFeedbackService>(queue.get()), [&](FeedbackQueue::FlushResult r) { result = r; });
    ASSERT_TRUE(feedbacktest::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, (FeedbackQueue::FlushResult{2, 0}));
    EXPECT_EQ(titles(*queue), (std::vector<QString>{"a", "b"}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(queue->items()[i].id, before[i].id);
        EXPECT_EQ(queue->items()[i].attempts, 0);
    }
}
