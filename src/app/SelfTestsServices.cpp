/*
 * Runs three self-tests against the shared update and feedback services: downloading a package,
 * checking for a new version, and submitting feedback. Results arrive through callbacks, which
 * capture the harness by value because the function that started the call may already have
 * returned. The service test is a chain in which each callback starts the next step, so its output
 * lines keep a fixed order. Ending the application comes last on each path, after the result has
 * been printed.
 */
#include "app/SelfTestsServices.h"

#include "app/HookTable.h"
#include "services/FeedbackQueue.h"
#include "services/ServiceHub.h"
#include "services/UpdateBuildValues.h"
#include "services/UpdateChecker.h"
#include "services/UpdateInstaller.h"
#include "store/PrefsStore.h"
#include "system/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace selftests {
namespace {

// Only an absent value becomes a dash; a string that is present but empty is printed as it is.
QString orDash(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("-");
}

} // namespace

void installerTest(const Harness& harness)
{
    const QProcessEnvironment& environment = harness.environment;
    UpdateManifest manifest(QStringLiteral("0.4.4"), QString(), environment.value(QStringLiteral("QUENBY_DLTEST")));
    // The checksum and the size are set independently, and only when their variable exists;
    // otherwise the manifest keeps what its constructor gave it.
    if (environment.contains(QStringLiteral("QUENBY_DLTEST_SHA")))
        manifest.sha256 = environment.value(QStringLiteral("QUENBY_DLTEST_SHA"));
    if (environment.contains(QStringLiteral("QUENBY_DLTEST_SIZE")))
        manifest.size = devhooks::parseInteger(environment.value(QStringLiteral("QUENBY_DLTEST_SIZE")));

    // The installer call below takes a VerifiedManifest, so nothing is downloaded unless this step
    // yields one. The manifest is moved from here and must not be read afterwards.
    const std::optional<VerifiedManifest> verified
        = VerifiedManifest::vouchedByDevelopmentRun(std::move(manifest), environment);
    if (!verified) {
        harness.out(QStringLiteral("DLTEST error=只能安装验签通过的更新清单（自检仅限开发运行）"));
        harness.terminate();
        return;
    }
    UpdateInstaller::shared().downloadAndVerify(*verified, [harness](UpdateInstaller::Outcome outcome) {
        if (outcome.path) {
            // The size must be read before the file is removed below; if no file exists at the
            // path, the line says size=0.
            const QFileInfo saved(*outcome.path);
            harness.out(QStringLiteral("DLTEST ok path=") + *outcome.path + QStringLiteral(" size=")
                        + QString::number(saved.exists() ? saved.size() : 0));
            QFile::remove(*outcome.path);
        } else {
            harness.out(QStringLiteral("DLTEST error=") + outcome.error);
        }
        harness.terminate();
    });
}

void updateCheckTest(const Harness& harness)
{
    const QList<QUrl> addresses = UpdateChecker::manifestURLs(harness.environment, updatebuild::manifestAddresses());
    const QString version = QCoreApplication::applicationVersion();
    // Printed before the check starts, so highestSeen shows the stored value as it stood
    // beforehand.
    harness.out(QStringLiteral("UPDATETEST base=")
                + (addresses.isEmpty() ? QStringLiteral("-") : addresses.first().toString(QUrl::FullyEncoded))
                + QStringLiteral(" highestSeen=") + orDash(PrefsStore::shared().prefs().highestSeenVersion)
                + QStringLiteral(" current=") + (version.isEmpty() ? QStringLiteral("?") : version));
    // The callback receives no result, so the outcome is read back from the shared checker.
    UpdateChecker::shared().check(true, [harness] {
        const UpdateChecker& checker = UpdateChecker::shared();
        harness.out(QStringLiteral("UPDATETEST available=")
                    + (checker.available() ? checker.available()->version : QStringLiteral("-"))
                    + QStringLiteral(" result=") + orDash(checker.manualResult()));
        harness.terminate();
    });
}

// Every field is a fixed sample; the version and system here are not read from the running
// program.
FeedbackPayload serviceTestPayload()
{
    FeedbackPayload payload;
    payload.kind = QStringLiteral("bug");
    payload.title = QStringLiteral("mock 反馈");
    payload.body = QStringLiteral("来自服务层自检");
    payload.contact = QStringLiteral("selftest@example.invalid");
    payload.appVersion = QStringLiteral("0.4.2");
    payload.os = QStringLiteral("macOS");
    return payload;
}

namespace {

// The steps after the update check, in order; a failed step never stops
// the next.
void serviceFeedbackStep(const Harness& harness)
{
    FeedbackQueue& queue = FeedbackQueue::shared();
    harness.out(QStringLiteral("SERVICE queue before=") + QString::number(queue.pendingCount()));
    const ServiceHub& hub = ServiceHub::shared();
    hub.feedbackService()->submit(serviceTestPayload(), [harness](std::optional<ServiceFailure> failure) {
        FeedbackQueue& queue = FeedbackQueue::shared();
        if (failure)
            harness.out(QStringLiteral("SERVICE feedback error=") + failureText(*failure));
        else
            harness.out(QStringLiteral("SERVICE feedback ok queue=") + QString::number(queue.pendingCount()));
        // Held by value because the flush callback keeps its own copy, which may outlive this
        // scope.
        const auto end = [harness] {
            if (harness.scheduler)
                harness.scheduler->after(0.3, harness.context, harness.terminate);
        };
        const ServiceHub& hub = ServiceHub::shared();
        // Without networking the flush is skipped, but the ending must still be scheduled here, or
        // this path would leave the application running.
        if (!hub.networkEnabled()) {
            end();
            return;
        }
        queue.flush(hub.feedbackService(), [harness, end](FeedbackQueue::FlushResult result) {
            harness.out(QStringLiteral("SERVICE sync sent=%1 failed=%2 queue=%3")
                            .arg(result.sent)
                            .arg(result.failed)
                            .arg(FeedbackQueue::shared().pendingCount()));
            end();
        });
    });
}

} // namespace

void serviceTest(const Harness& harness)
{
    const ServiceHub& hub = ServiceHub::shared();
    harness.out(QStringLiteral("SERVICE mode=") + hub.endpointDescription());
    // Asks on behalf of a fixed version instead of the running one. A failure is reported first,
    // then the offered version; a reply with neither prints dashes.
    hub.updateService()->checkForUpdate(QStringLiteral("0.3.5"), [harness](UpdateService::Reply reply) {
        if (reply.failure)
            harness.out(QStringLiteral("SERVICE update error=") + failureText(*reply.failure));
        else if (reply.info)
            harness.out(QStringLiteral("SERVICE update version=") + reply.info->version + QStringLiteral(" notes=")
                        + reply.info->notes);
        else
            harness.out(QStringLiteral("SERVICE update version=- notes=-"));
        serviceFeedbackStep(harness);
    });
}

} // namespace selftests
