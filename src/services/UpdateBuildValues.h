#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

// What the build was configured with for updates (CMake cache values), in
// one file so that changing them recompiles only it.
namespace updatebuild {

// The maker's primary and mirror manifest addresses, in that order; empty
// when the build was given none (a development build never goes online by
// itself).
QList<QUrl> manifestAddresses();
// The manifest's verification key, 44 characters of base64; may be empty.
QByteArray publicKeyBase64();
// Whether a development run may name its own verification key.
bool developmentKeyAllowed();

} // namespace updatebuild
