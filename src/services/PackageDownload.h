#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class Sha256;

// One package download on a worker thread of its own: a GET whose bytes go
// to a hidden temporary file in the destination folder and through SHA-256
// as they arrive, so the main thread never reads the package. Redirects
// must lead to an address `allowed` accepts. The file is kept only when the
// transfer ended well; the caller then checks size and digest and renames
// it into place.
class PackageDownload : public QObject {
    Q_OBJECT

public:
    struct Result {
        bool ok = false;
        QString temporaryPath; // ok only; the caller owns the file then
        int64_t size = 0;      // bytes received
        QString sha256Hex;     // lower case, ok only
        QString error;         // why not, when not ok
    };
    using Done = std::function<void(Result)>;

    struct Request {
        QUrl address;
        QString folder;          // where the temporary file is made
        QString temporaryPrefix; // its name's start, e.g. ".Velmora-0.4.4.zip"
        int64_t expectedSize = 0;
        int timeoutMilliseconds = 60'000;
        std::function<bool(const QUrl&)> allowed;
    };

    // Starts the download on a new thread; `done` runs once on the thread
    // of `context` (the main thread), unless `context` is gone by then.
    static void start(Request request, QObject* context, Done done);

    ~PackageDownload() override;

private:
    explicit PackageDownload(Request request);
    void run();
    void finish(Result result);

    Request request_;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTemporaryFile* file_ = nullptr;
    Sha256* digest_ = nullptr;
    int64_t received_ = 0;
    QString failure_;
    bool finished_ = false;
    std::function<void(Result)> report_;
};
