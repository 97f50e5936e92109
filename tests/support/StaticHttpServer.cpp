/*
 * Listens on a loopback port picked by the system and answers HTTP requests from a table of paths,
 * driven by Qt signals. Each new socket feeds its bytes to one handler, which gathers them until
 * the request is whole, records it, and then replies or stays silent. Nothing happens unless the
 * owning thread runs its event loop, so a caller that blocks without one gets no answer.
 */
#include "support/StaticHttpServer.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>

StaticHttpServer::StaticHttpServer() : server_(new QTcpServer(this))
{
    // A proxy named in the environment must not carry the test's requests
    // anywhere: they are for this process's own port.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on 127.0.0.1");
    connect(server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

StaticHttpServer::~StaticHttpServer() = default;

QUrl StaticHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path));
}

void StaticHttpServer::answer(QTcpSocket* socket)
{
    // The whole request first: head, then as many body bytes as it announces.
    const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // A request can arrive in pieces over several readyRead signals; the bytes so far wait on the
    // socket itself, so parallel connections do not mix.
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = QString::fromLatin1(requestLine.value(1));
    qsizetype length = 0;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "content-type")
            request.contentType = value;
    }
    // With headEnd at 100 and a length of 20, the request is whole at 124 bytes; the 4 are the
    // blank line's.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    paths_.append(request.path);
    records_.push_back(request);
    // Checked after recording, so a silent path still shows up among the requests while its
    // connection stays open.
    if (silent_.contains(request.path))
        return;

    std::optional<Answer> found;
    if (answers_.contains(request.path))
        found = answers_.value(request.path);
    else
        found = fallback_;
    QByteArray response;
    if (found) {
        response = "HTTP/1.1 " + QByteArray::number(found->status)
            + " Answer\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(found->body.size()) + "\r\nConnection: close\r\n\r\n" + found->body;
    } else {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    socket->write(response);
    // Qt closes the socket once the pending bytes are written, so the response is not cut off.
    socket->disconnectFromHost();
}
