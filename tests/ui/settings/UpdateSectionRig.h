#pragma once

#include "services/UpdateChecker.h"
#include "store/PrefsStore.h"
#include "store/StoreTestSupport.h"
#include "system/Scheduler.h"
#include "ui/settings/UpdateSectionView.h"

#include <QCoreApplication>
#include <memory>

// A section over private preferences and a checker whose one address
// answers with the text the test sets (a failure) or with a manifest.
struct SectionRig {
    SectionRig()
    {
        UpdateChecker::Setup setup;
        setup.prefs = prefs.get();
        setup.scheduler = &scheduler;
        setup.environment = QProcessEnvironment();
        setup.runningVersion = QStringLiteral("1.0");
        setup.builtInAddresses = QList<QUrl>{QUrl(QStringLiteral("https://example.com/update/latest.json"))};
        setup.source = [this](const QUrl&, UpdateChecker::Reply reply) { reply(answer); };
        checker = std::make_unique<UpdateChecker>(setup);
        section = std::make_unique<UpdateSectionView>(*prefs, *checker);
        section->resize(460, section->sizeHint().height());
    }

    // Lets the section read what was announced.
    void settle() { QCoreApplication::processEvents(); }

    DefaultsFolder defaults;
    std::unique_ptr<PrefsStore> prefs = defaults.makeStore();
    ManualScheduler scheduler{1000.0};
    ManifestAnswer answer;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<UpdateSectionView> section;
};
