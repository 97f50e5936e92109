#pragma once

#include "services/UpdateManifest.h"
#include "services/UpdateVerifier.h"

#include <QProcessEnvironment>
#include <optional>

// An update manifest that passed the signature check. The installer takes
// only this type, so nothing read from an unsigned source can name a package
// to download: the one way in is the exact bytes and their signature.
class VerifiedManifest {
public:
    // The decoded manifest when `signatureBase64` (outer white space
    // ignored) is a valid signature of exactly `json` under the verifier's
    // key; none with `error` set otherwise.
    static std::optional<VerifiedManifest> fromSigned(const QByteArray& json, const QByteArray& signatureBase64,
                                                      const UpdateVerifier& verifier, QString* error = nullptr);

    // The installer self-test hands its own manifest to the installer. Only
    // a build with the development key switch, in a development run
    // (QUENBY_DEV=1), may vouch for a manifest itself; otherwise none.
    static std::optional<VerifiedManifest> vouchedByDevelopmentRun(UpdateManifest manifest,
                                                                   const QProcessEnvironment& environment);

    const UpdateManifest& manifest() const { return manifest_; }

private:
    explicit VerifiedManifest(UpdateManifest manifest) : manifest_(std::move(manifest)) {}

    UpdateManifest manifest_;
};
