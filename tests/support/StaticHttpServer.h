#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port), in this process and on
// the event loop of the thread that made it: a request for a served path
// answers its body with its status (200 unless given); any other path gets
// the fallback answer when one is set, else 404. It records every request
// (method, path, content type, body). A path marked silent is never
// answered (for time limits). It switches the process's proxies off, so
// nothing else is ever listened to or reached.
class StaticHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray contentType;
        QByteArray body;
    };

    StaticHttpServer();
    ~StaticHttpServer() override;

    void serve(const QString& path, QByteArray body, int status = 200) { answers_.insert(path, {status, std::move(body)}); }
    void remove(const QString& path) { answers_.remove(path); }
    void silence(const QString& path) { silent_.append(path); }
    // What every path that is not served gets.
    void answerOthers(int status, QByteArray body) { fallback_ = Answer{status, std::move(body)}; }
    // The address of a path on this server, e.g. url("/a/latest.json").
    QUrl url(const QString& path) const;

    // The paths asked for, in order.
    const QStringList& requests() const { return paths_; }
    const std::vector<Request>& requestRecords() const { return records_; }
    void clearRequests()
    {
        paths_.clear();
        records_.clear();
    }

private:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    void answer(QTcpSocket* socket);

    QTcpServer* server_;
    QHash<QString, Answer> answers_;
    std::optional<Answer> fallback_;
    QStringList silent_;
    QStringList paths_;
    std::vector<Request> records_;
};
