// Where the manifest is looked for.
#include "services/UpdateChecker.h"

QList<QUrl> UpdateChecker::manifestURLs(const QProcessEnvironment& environment, const QList<QUrl>& builtIn)
{
    if (!environment.contains(baseVariable))
        return builtIn;
    const QUrl base(environment.value(baseVariable), QUrl::StrictMode);
    if (!base.isValid() || base.scheme().isEmpty() || base.isRelative())
        return builtIn;
    // A plain-text folder (http, a local file) could be changed by anyone on
    // the way; it is for trying things on this machine only. The signature
    // is checked either way.
    const bool developmentRun = environment.value(QStringLiteral("QUENBY_DEV")) == QStringLiteral("1");
    if (base.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 && !developmentRun)
        return builtIn;
    QUrl manifest = base;
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    manifest.setPath(path + QStringLiteral("latest.json"));
    return {manifest};
}

QUrl UpdateChecker::signatureURL(const QUrl& manifestURL)
{
    QUrl signature = manifestURL;
    QString path = manifestURL.path();
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    signature.setPath(path + QStringLiteral("latest.sig"));
    return signature;
}
