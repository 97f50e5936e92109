#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP/1.1 server of fixed files on 127.0.0.1 (a free port), in this
// process and on its event loop: GET of a path answers the body given for it
// with 200, or 404. It records every path asked for. A path marked silent is never
// answered (for time limits). It switches the process's proxies off, so
// nothing else is ever listened to or reached.
class StaticHttpServer : public QObject {
    Q_OBJECT

public:
    StaticHttpServer();
    ~StaticHttpServer() override;

    void serve(const QString& path, QByteArray body) { bodies_.insert(path, std::move(body)); }
    void remove(const QString& path) { bodies_.remove(path); }
    void silence(const QString& path) { silent_.append(path); }
    // The address of a path on this server, e.g. url("/a/latest.json").
    QUrl url(const QString& path) const;

    const QStringList& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

private:
    void answer(QTcpSocket* socket);

    QTcpServer* server_;
    QHash<QString, QByteArray> bodies_;
    QStringList silent_;
    QStringList requests_;
};
