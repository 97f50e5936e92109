/*
 * Makes a VerifiedManifest either from signed bytes, which are decoded only after their signature
 * has passed, or from a ready record in a development run of a build that allows it.
 */
#include "services/VerifiedManifest.h"

#include "services/UpdateBuildValues.h"
#include "services/UpdateChecker.h"

std::optional<VerifiedManifest> VerifiedManifest::fromSigned(const QByteArray& json, const QByteArray& signatureBase64,
                                                             const UpdateVerifier& verifier, QString* error)
{
    // verify takes strict base64, so a line end after the signature, as text files often have, has
    // to go first.
    const QByteArray text = QString::fromUtf8(signatureBase64).trimmed().toUtf8();
    if (!verifier.verify(json, text)) {
        if (error)
            *error = UpdateChecker::badSignatureText;
        return std::nullopt;
    }
    std::optional<UpdateManifest> decoded = UpdateManifest::decode(json, error);
    if (!decoded)
        return std::nullopt;
    return VerifiedManifest(std::move(*decoded));
}

std::optional<VerifiedManifest> VerifiedManifest::vouchedByDevelopmentRun(UpdateManifest manifest,
                                                                          const QProcessEnvironment& environment)
{
    if (!updatebuild::developmentKeyAllowed() || environment.value(QStringLiteral("QUENBY_DEV")) != QStringLiteral("1"))
        return std::nullopt;
    return VerifiedManifest(std::move(manifest));
}
