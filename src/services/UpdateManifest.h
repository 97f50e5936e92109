#pragma once

#include <QString>

// A release on offer, as the verified version manifest describes it. Only the
// fields the shell reads so far; the manifest's other keys come with the
// manifest decoder.
struct UpdateManifest {
    QString version; // dotted version text, e.g. "0.4.4"
    QString notes;   // release notes, shown as plain text
    QString url;     // the download page

    bool operator==(const UpdateManifest&) const = default;
};
