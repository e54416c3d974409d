// One accepted connection as a worker uses it: plain TCP, or TLS over TCP.
#pragma once

#include "tcp_socket.h"
#include "tls_session.h"

#include <QByteArray>

#include <memory>

namespace rxwi {

class TlsCredentials;
class TlsLibrary;

// Reads and writes one accepted connection, through TLS after StartTls() succeeded, and
// closes it the way the server always does: the TLS close-notify when a session is active;
// then, when no call has failed, the sending direction is shut down and waiting input
// dropped, so the peer gets all data instead of a reset; then the socket is closed.
// Used by the one worker thread that owns it.
class Connection {
  public:
    // Every wait for the peer's next bytes, and the whole TLS handshake, is limited to
    // receiveTimeoutMs.
    Connection(TcpSocket socket, int receiveTimeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs the server side of the TLS handshake with the server's certificate and RSA key.
    IoStatus StartTls(const TlsLibrary& library, const TlsCredentials& credentials);
    // Reads up to size bytes, waiting at most the receive time-out when none are there yet.
    IoStatus ReadSome(char* buffer, qsizetype size, qsizetype& received);
    // Sends all of data.
    IoStatus Send(const QByteArray& data);
    // Closes as described above; later calls do nothing.
    void Close();

  private:
    IoStatus Track(IoStatus status);

    TcpSocket socket_;
    std::unique_ptr<TlsSession> tls_;
    int receiveTimeoutMs_;
    bool failed_ = false;
};

}  // namespace rxwi
