// A stand-in for the update service on 127.0.0.1 (port chosen by the system). It serves on
// the thread that creates it, so the test's thread must run its event loop (QSignalSpy::wait)
// while a run talks to it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace rxwi::test {

class UpdateService : public QObject {
    Q_OBJECT
  public:
    UpdateService();

    // "127.0.0.1:<port>", as the Host setting names it.
    QString Host() const;

    // The body of every answer ("HTTP/1.0 200 OK"); with Answer false the service reads the
    // request and never answers.
    QByteArray Body;
    bool Answer = true;

    // The request line of every request received, without its line end.
    QList<QByteArray> RequestLines;

  private:
    void Accept();
    void Serve(QTcpSocket* socket, QByteArray& received);

    QTcpServer server_;
};

// "127.0.0.1:<port>" of a port on which nothing listens.
QString ClosedHost();

}  // namespace rxwi::test
