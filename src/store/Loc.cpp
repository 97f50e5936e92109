#include "store/Loc.h"

#include "system/Clock.h"
#include "system/UserDefaults.h"
#include "store/LocStrings.h"
#include "store/PrefsStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace {

constexpr double kSwitchToRelaunchSeconds = 0.3;
constexpr double kRelaunchToQuitSeconds = 0.35;
constexpr double kRelaunchWindowSeconds = 30.0;
constexpr int kRelaunchesAllowedInWindow = 3;

Loc::Platform systemPlatform(QObject* context)
{
    Loc::Platform platform;
    platform.clock = &Clock::system();
    platform.runLater = [context](double delaySeconds, std::function<void()> task) {
        QTimer::singleShot(static_cast<int>(delaySeconds * 1000.0), context, std::move(task));
    };
    platform.startNewInstance = [] {
        // The same executable, no arguments, no shell: nothing taken from
        // settings reaches the command.
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    };
    platform.quit = [] { QCoreApplication::quit(); };
    platform.systemLanguages = [] { return QLocale::system().uiLanguages(); };
    return platform;
}

} // namespace

Loc::Loc(PrefsStore& prefs, UserDefaults& defaults, Platform platform, QObject* parent)
    : QObject(parent), prefs_(prefs), defaults_(defaults), platform_(std::move(platform))
{
    // Whatever the caller leaves out is the real thing.
    Platform real = systemPlatform(this);
    if (platform_.clock == nullptr)
        platform_.clock = real.clock;
    if (!platform_.runLater)
        platform_.runLater = std::move(real.runLater);
    if (!platform_.startNewInstance)
        platform_.startNewInstance = std::move(real.startNewInstance);
    if (!platform_.quit)
        platform_.quit = std::move(real.quit);
    if (!platform_.systemLanguages)
        platform_.systemLanguages = std::move(real.systemLanguages);
}

Loc& Loc::shared()
{
    // Never destroyed: views may look texts up while the process winds down.
    static Loc* loc = new Loc(PrefsStore::shared(), UserDefaults::standard(), {});
    return *loc;
}

void Loc::setLang(AppLang lang)
{
    const AppLang previous = lang_;
    if (!suppressSideEffects && previous != lang && switchRefusal) {
        if (const std::optional<QString> refusal = switchRefusal()) {
            emit relaunchFailed(*refusal);
            return;
        }
    }
    emit langWillChange();
    lang_ = lang;
    emit langChanged();
    if (suppressSideEffects || previous == lang)
        return;
    // The switch runs as its own main-thread task, after the views have
    // re-rendered in the new language.
    platform_.runLater(0.0, [this, lang] { switchLanguage(lang); });
}

void Loc::switchLanguage(AppLang value)
{
    prefs_.update([value](Prefs& prefs) { prefs.language = value.rawValue(); });
    applyAppleLanguages(value);
    if (relaunchScheduled_)
        return;
    relaunchScheduled_ = true;
    platform_.runLater(kSwitchToRelaunchSeconds, [this] { relaunch(); });
}

QStringList Loc::preferredLanguages() const
{
    const QJsonValue override = defaults_.value(languagesKey);
    if (override.isArray()) {
        QStringList codes;
        for (const QJsonValue& code : override.toArray()) {
            if (code.isString())
                codes.append(code.toString());
        }
        if (!codes.isEmpty())
            return codes;
    }
    return platform_.systemLanguages();
}

QString Loc::resolvedCode() const
{
    switch (lang_) {
    case AppLang::zh:
        return QStringLiteral("zh");
    case AppLang::en:
        return QStringLiteral("en");
    case AppLang::system:
        break;
    }
    const QStringList preferred = preferredLanguages();
    const QString first = preferred.isEmpty() ? QStringLiteral("en") : preferred.first();
    return first.startsWith(QStringLiteral("zh")) ? QStringLiteral("zh") : QStringLiteral("en");
}

QString Loc::t(const QString& key) const
{
    if (!isEnglish())
        return key;
    const QHash<QString, QString>& table = LocStrings::table();
    const auto found = table.constFind(key);
    return found == table.constEnd() ? key : found.value();
}

void Loc::loadFromPrefs()
{
    const std::optional<QString> stored = prefs_.prefs().language;
    if (stored) {
        if (const std::optional<AppLang> choice = AppLang::fromRawValue(*stored)) {
            suppressSideEffects = true;
            setLang(*choice);
            suppressSideEffects = false;
        }
    }
    if (lang_ == AppLang::system) {
        defaults_.remove(languagesKey);
        defaults_.synchronize();
    }
}

void Loc::applyToolkitLanguage()
{
    const bool chinese = resolvedCode() == QStringLiteral("zh");
    const QLocale system = QLocale::system();
    // The user's own locale (with its region and formats) when it speaks the
    // language in force, else a plain one of that language.
    const bool systemMatches = system.language() == (chinese ? QLocale::Chinese : QLocale::English);
    const QLocale locale = systemMatches ? system
        : chinese                        ? QLocale(QLocale::Chinese, QLocale::China)
                                         : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);

    if (toolkitTranslator_ != nullptr) {
        QCoreApplication::removeTranslator(toolkitTranslator_);
        delete toolkitTranslator_;
        toolkitTranslator_ = nullptr;
    }
    // The toolkit's own texts are English already; Chinese needs its stock
    // translation (zh_CN unless the user's locale names another variant).
    if (!chinese || QCoreApplication::instance() == nullptr)
        return;
    auto* translator = new QTranslator(this);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        toolkitTranslator_ = translator;
    } else {
        delete translator;
    }
}

void Loc::applyAppleLanguages(AppLang lang)
{
    switch (lang) {
    case AppLang::zh:
        defaults_.setValue(languagesKey, QJsonArray{QStringLiteral("zh-Hans")});
        break;
    case AppLang::en:
        defaults_.setValue(languagesKey, QJsonArray{QStringLiteral("en")});
        break;
    case AppLang::system:
        defaults_.remove(languagesKey);
        break;
    }
    defaults_.synchronize();
}

bool Loc::relaunchBlocked()
{
    const double now = static_cast<double>(platform_.clock->wallNow().toMSecsSinceEpoch()) / 1000.0;
    QJsonArray recent;
    const QJsonValue stored = defaults_.value(relaunchStampsKey);
    if (stored.isArray()) {
        const QJsonArray stamps = stored.toArray();
        const bool allNumbers =
            std::all_of(stamps.begin(), stamps.end(), [](const QJsonValue& stamp) { return stamp.isDouble(); });
        if (allNumbers) {
            for (const QJsonValue& stamp : stamps) {
                // A stamp later than now (the clock was set back, or it was
                // written by hand) tells nothing about the last 30 seconds
                // and would refuse every relaunch until then: it is dropped.
                const double age = now - stamp.toDouble();
                if (age >= 0.0 && age < kRelaunchWindowSeconds)
                    recent.append(stamp);
            }
        }
    }
    const bool blocked = recent.size() >= kRelaunchesAllowedInWindow;
    recent.append(now);
    defaults_.setValue(relaunchStampsKey, recent);
    if (blocked) {
        std::fputs("LOC 重启过于频繁，已阻止\n", stderr);
        std::fflush(stderr);
    }
    return blocked;
}

void Loc::relaunch()
{
    // Something that must not be cut short began after the switch (an
    // export batch): the relaunch waits for it to end.
    if (switchRefusal && switchRefusal()) {
        platform_.runLater(kSwitchToRelaunchSeconds, [this] { relaunch(); });
        return;
    }
    // Refused or failed, the user has to reopen the program by hand to see
    // the toolkit's own texts in the new language; the status line says so.
    if (relaunchBlocked()) {
        emit relaunchFailed(t(QString::fromUtf16(LocStrings::relaunchFailed)));
        return;
    }
    // Quit only once the new instance runs: a failed start must not leave the
    // user with no program at all.
    handingOver_ = true;
    if (platform_.startNewInstance()) {
        platform_.runLater(kRelaunchToQuitSeconds, [this] { platform_.quit(); });
        return;
    }
    handingOver_ = false;
    emit relaunchFailed(t(QString::fromUtf16(LocStrings::relaunchFailed)));
}

QString L(const QString& chinese)
{
    return Loc::shared().t(chinese);
}

QString Lmenu(const QString& chinese)
{
    QString text = L(chinese);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}
