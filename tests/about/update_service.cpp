/*
 * Serves each loopback connection by collecting its bytes until a blank line ends the headers,
 * then records the request line and, while Answer is true, answers with Body under HTTP/1.0 and
 * closes the connection.
 */
#include "update_service.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace rxwi::test {

UpdateService::UpdateService() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &UpdateService::Accept);
}

QString UpdateService::Host() const {
    return QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort());
}

void UpdateService::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // Each connection gets its own buffer. The lambda shares ownership of it, so the buffer
        // lives on after Accept returns and keeps bytes across several readyRead calls.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket, received] { Serve(socket, *received); });
    }
}

void UpdateService::Serve(QTcpSocket* socket, QByteArray& received) {
    received += socket->readAll();
    if (!received.contains("\r\n\r\n")) {
        return;
    }
    // Only the first line of the request is kept. Clearing the buffer means a later request on the
    // same socket starts from empty.
    RequestLines.append(received.left(received.indexOf("\r\n")));
    received.clear();
    if (!Answer) {
        return;
    }
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                  QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
    socket->disconnectFromHost();
}

// The probe is destroyed on return, which closes its listener and leaves the port with nothing on
// it.
QString ClosedHost() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("127.0.0.1:") + QString::number(probe.serverPort());
}

}  // namespace rxwi::test
