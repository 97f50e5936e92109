// The start-up self-tests of the preferences and theme stores, and the
// window-geometry hook. They act whenever their variable is set, development
// run or not.
#include "app/DevHooks.h"

#include "app/AppDelegate.h"
#include "app/HookActions.h"
#include "app/HookOutput.h"
#include "app/HookWindows.h"
#include "app/StartupEnvironment.h"
#include "app/WindowPlacement.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "system/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <cmath>

namespace devhooks {
namespace {

constexpr double kThemeReadBackSeconds = 0.4;
// The waits of the geometry hooks run from the same call, so their order matters: the repeated
// QUENBY_WINSIZE pass at 2.5 s comes before the QUENBY_RESIZE pass at 3.0 s. Were the repeat the
// later one, it would undo the resize.
constexpr double kWindowSizeAgainSeconds = 2.5;
constexpr double kResizeSeconds = 3.0;

// A record with two of its keys: every other key must take its default.
constexpr char kPartialPrefs[] = R"({"playMode":"whole","checkUpdates":false})";

void terminate(AppDelegate& delegate)
{
    selfTestHarness(delegate).terminate();
}

// A stored JSON value as the read-back line shows it.
QString valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return plainNumber(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // A key the record lacks arrives here as Undefined and prints "-", which keeps it apart from a
    // stored null.
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("-");
}

// Exactly two numbers from the pieces of the text between separators; the
// pieces that are no finite number are dropped.
std::optional<std::pair<double, double>> numberPair(const std::optional<QString>& text, QChar separator)
{
    if (!text)
        return std::nullopt;
    QList<double> numbers;
    // Pieces are judged one by one and the survivors counted afterwards. "800x600" and "800x600x"
    // both give 800 and 600, and so does "800xabcx600", since "abc" is dropped. "800x600x2" leaves
    // three numbers and "800x 600" only one, because parseNumber refuses a leading space; both
    // give none.
    for (const QString& piece : text->split(separator, Qt::SkipEmptyParts))
        if (const std::optional<double> number = parseNumber(piece); number && std::isfinite(*number))
            numbers.append(*number);
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

// A frame size keeps the window's current top-left corner on the screen,
// the corner the user sees stay put.
void setFrameSize(QWidget* window, double width, double height)
{
    const QRect frame = window->frameGeometry();
    windowplacement::setFrame(window, QRectF(frame.topLeft(), QSizeF(width, height)));
    window->update();
}

void enterFullScreen(QWidget* window)
{
    // Adding the flag to the current state keeps the others, such as maximized, for when full
    // screen ends.
    if (!window->isFullScreen())
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
}

} // namespace

void runThemeSetTest(AppDelegate& delegate, const QString& themeName)
{
    // An unknown name changes nothing and prints no "applied" line, but the read-back below still
    // runs and ends the process, so a caller is not left waiting.
    if (const std::optional<ThemeID> theme = ThemeID::fromRawValue(themeName)) {
        ThemeStore::shared().setTheme(*theme);
        writeOutLine(QStringLiteral("THEMESET applied=") + theme->rawValue() + QStringLiteral(" prefs=")
                     + PrefsStore::shared().prefs().theme);
    }
    delegate.scheduler().after(kThemeReadBackSeconds, &delegate, [&delegate] {
        // What reached the disk, not what the store holds.
        const std::optional<QByteArray> stored = UserDefaults::standard().data(PrefsStore::key);
        // A missing record, bytes that do not parse and JSON that is no object all end up in the
        // "blob=nil" branch.
        const QJsonDocument document = stored ? QJsonDocument::fromJson(*stored) : QJsonDocument();
        if (document.isObject())
            writeOutLine(QStringLiteral("THEMESET blobTheme=") + valueText(document.object().value("theme")));
        else
            writeOutLine(QStringLiteral("THEMESET blob=nil"));
        // This theme comes from the running PrefsStore, unlike blobTheme above, which is parsed
        // from the stored bytes; a difference between the two lines shows that they disagree.
        writeOutLine(QStringLiteral("THEMESET persisted=") + PrefsStore::shared().prefs().theme);
        terminate(delegate);
    });
}

void runPrefsTest(AppDelegate& delegate)
{
    // The record leaves out the theme, so finding "warm" below shows that a missing key took its
    // default, while the other two checks show that the given keys were read.
    const Prefs partial = Prefs::decode(QByteArray(kPartialPrefs)).value_or(Prefs());
    const bool oldPass = partial.playMode == QStringLiteral("whole") && !partial.checkUpdates
                         && partial.theme == QStringLiteral("warm");
    // The round trip starts from the preferences in use, so what it exercises depends on the
    // user's settings. The result is only compared, not put back into the store.
    const Prefs current = PrefsStore::shared().prefs();
    const QByteArray encoded = current.encode().value_or(QByteArray());
    const Prefs decoded = Prefs::decode(encoded).value_or(Prefs());
    const auto verdict = [](bool pass) { return pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"); };
    writeOutLine(QStringLiteral("PREFSTEST old=") + verdict(oldPass) + QStringLiteral(" roundtrip=")
                 + verdict(decoded == current) + QStringLiteral(" theme=") + partial.theme
                 + QStringLiteral(" play=") + partial.playMode);
    terminate(delegate);
}

void runThemePrint(AppDelegate& delegate)
{
    writeOutLine(QStringLiteral("THEMEPRINT prefs=") + PrefsStore::shared().prefs().theme + QStringLiteral(" store=")
                 + ThemeStore::shared().id().rawValue());
    terminate(delegate);
}

void applyWindowGeometryHooks(AppDelegate& delegate, const QProcessEnvironment& environment)
{
    // Without a visible window no hook is applied, not even the delayed ones.
    QWidget* window = hookwindows::firstVisibleWindow();
    if (window == nullptr)
        return;
    // The delayed passes may run after the window is gone; the guarded pointer is null by then,
    // where a plain one would dangle.
    const QPointer<QWidget> chosen(window);
    Scheduler& scheduler = delegate.scheduler();

    if (const auto size = numberPair(environmentValue(QStringLiteral("QUENBY_WINSIZE"), environment), u'x')) {
        setFrameSize(window, size->first, size->second);
        // A window manager may still be settling the first size; the second
        // pass makes it stick.
        scheduler.after(kWindowSizeAgainSeconds, window, [chosen, size] {
            if (chosen)
                setFrameSize(chosen, size->first, size->second);
        });
    }
    // The position comes after the first size because a bottom-left corner depends on the frame's
    // height. Later size passes hold the top-left corner instead: going from 500 to 600 high moves
    // the bottom edge 100 down.
    if (const auto origin = numberPair(environmentValue(QStringLiteral("QUENBY_WINPOS"), environment), u','))
        hookwindows::moveFrameBottomLeft(window, origin->first, origin->second);
    if (environmentEquals(QStringLiteral("QUENBY_FS"), QStringLiteral("1"), environment))
        enterFullScreen(window);
    if (const std::optional<QString> after = environmentValue(QStringLiteral("QUENBY_FS_AFTER"), environment)) {
        if (const std::optional<double> seconds = parseNumber(*after); seconds && std::isfinite(*seconds)) {
            // A negative delay counts as zero. The window is looked up when the time comes, so one
            // that has replaced the first is still found.
            scheduler.after(std::max(0.0, *seconds), &delegate, [] {
                if (QWidget* current = hookwindows::firstVisibleWindow())
                    enterFullScreen(current);
            });
        }
    }
    if (const auto size = numberPair(environmentValue(QStringLiteral("QUENBY_RESIZE"), environment), u'x')) {
        scheduler.after(kResizeSeconds, window, [chosen, size] {
            if (chosen)
                setFrameSize(chosen, size->first, size->second);
        });
    }
}

} // namespace devhooks
