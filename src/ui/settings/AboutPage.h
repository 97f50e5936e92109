#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QUrl;

// The settings window's About page: the icon, the brand word and tagline,
// the version line, what the program does, and the links to the maker's
// website and change log.
class AboutPage : public QWidget {
    Q_OBJECT

public:
    // Opens an address in the default browser; tests replace it.
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit AboutPage(QWidget* parent = nullptr);

    // "版本 X（Y）" in the interface language, "—" for a part that is empty.
    static QString versionLine(const QString& version, const QString& build);
    // The addresses this build was given (empty when none was).
    static QString websiteAddress();
    static QString changelogAddress();
    // Opens the address when it is an absolute http or https address; any
    // other text is ignored.
    static bool openLink(const QString& address, const LinkOpener& opener = {});
};
