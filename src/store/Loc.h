#pragma once

#include "store/AppLang.h"
#include "store/PrintfFormat.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

class Clock;
class PrefsStore;
class QTranslator;
class UserDefaults;

// The interface language: the user's choice, the language in force, the
// Chinese-keyed lookup, and the relaunch that makes the toolkit's own texts
// (standard dialog buttons) follow a switch.
class Loc : public QObject {
    Q_OBJECT

public:
    // What the language service needs from the process, so that tests can
    // drive time and relaunches without starting anything. Members left empty
    // are the real ones.
    struct Platform {
        Clock* clock = nullptr;
        // Runs a task on the main thread after a delay in seconds.
        std::function<void(double delaySeconds, std::function<void()> task)> runLater;
        // Starts a new instance of this executable; true once it started.
        std::function<bool()> startNewInstance;
        // An ordinary quit, so the application's own quit handling runs.
        std::function<void()> quit;
        // The user's preferred interface languages, most preferred first.
        std::function<QStringList()> systemLanguages;
    };

    // The user-defaults key of the per-application language override that is
    // read at launch; it holds an array of language codes.
    static inline const QString languagesKey = QStringLiteral("velmora.languages");
    static inline const QString relaunchStampsKey = QStringLiteral("velmora.relaunch.stamps");

    Loc(PrefsStore& prefs, UserDefaults& defaults, Platform platform, QObject* parent = nullptr);

    static Loc& shared();

    // While set, changing the language has no side effects.
    bool suppressSideEffects = false;

    // Asked before a switch with side effects: a text refuses it. The choice
    // then stays as it was and `relaunchFailed` carries the text to the
    // user; a relaunch already scheduled waits until the answer is none.
    // The application refuses while an export batch runs, which the
    // relaunch would end.
    std::function<std::optional<QString>()> switchRefusal;

    AppLang lang() const { return lang_; }
    // Notifies on every assignment; a change saves the choice, writes the
    // override and relaunches the application once.
    void setLang(AppLang lang);

    QString t(const QString& key) const;
    // "zh" or "en": the language in force.
    QString resolvedCode() const;
    bool isEnglish() const { return resolvedCode() == QStringLiteral("en"); }

    // Start-up: applies the stored choice without saving or relaunching.
    void loadFromPrefs();
    // Start-up, before the first window: the toolkit's default locale and its
    // stock translations follow the language in force.
    void applyToolkitLanguage();

    void applyAppleLanguages(AppLang lang);
    bool relaunchBlocked();
    void relaunch();
    bool relaunchScheduled() const { return relaunchScheduled_; }
    // From just before the new instance is started until this process ends
    // (false again when it could not start): the new instance is to take
    // this one's place, so it waits for this one to let go of the data
    // folder rather than bring this window forward. Safe to ask from any
    // thread.
    bool handingOver() const { return handingOver_; }

    // The preferred languages as this application sees them: its own
    // override first when it has one, else the user's.
    QStringList preferredLanguages() const;

signals:
    void langWillChange();
    void langChanged();
    // The new instance could not be started, or the switch was refused; the
    // program keeps running and the message (already in the interface
    // language) tells the user what to do.
    void relaunchFailed(const QString& message);

private:
    void switchLanguage(AppLang value);

    PrefsStore& prefs_;
    UserDefaults& defaults_;
    Platform platform_;
    AppLang lang_ = AppLang::system;
    bool relaunchScheduled_ = false;
    std::atomic<bool> handingOver_{false};
    QTranslator* toolkitTranslator_ = nullptr;
};

// The interface text in the current language: the Chinese text itself, or its
// English row when the language in force is English.
QString L(const QString& chinese);

// `L` for the title of a menu, a menu item or a push button: those widgets
// read a single "&" as the mark of an Alt mnemonic and hide it, so the text's
// own "&" is doubled ("theme & language" stays as written).
QString Lmenu(const QString& chinese);

// `L` of the format, filled with the arguments in the C locale.
template <typename... Args>
QString Lf(const QString& format, const Args&... args)
{
    return formatPrintf(L(format), {FormatArg(args)...});
}
