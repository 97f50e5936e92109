/*
 * Hands the update settings fixed at build time to the program as Qt types.
 */
#include "services/UpdateBuildValues.h"

namespace updatebuild {

QList<QUrl> manifestAddresses()
{
    QList<QUrl> addresses;
    // An address left empty is skipped, so the list holds none, one or two.
    for (const char* text : {VELMORA_UPDATE_PRIMARY_URL, VELMORA_UPDATE_MIRROR_URL})
        if (text[0] != '\0')
            addresses.append(QUrl(QString::fromUtf8(text), QUrl::StrictMode));
    return addresses;
}

QByteArray publicKeyBase64()
{
    return QByteArrayLiteral(VELMORA_UPDATE_PUBLIC_KEY);
}

bool developmentKeyAllowed()
{
    return VELMORA_UPDATE_DEVELOPMENT_KEY != 0;
}

} // namespace updatebuild
