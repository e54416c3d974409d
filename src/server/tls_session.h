// The server side of one TLS connection.
#pragma once

#include "tcp_socket.h"

#include <QByteArray>

struct ssl_st;
struct ssl_ctx_st;

namespace rxwi {

class TlsCredentials;
class TlsLibrary;
struct OpenSslApi;

// One TLS session over one accepted, non-blocking socket: a new TLS context per connection
// with the server's settings (version-flexible server method, cipher list "DEFAULT", no
// client certificates, the server's certificate and RSA key), the handshake, and
// record reading and writing. Without a loaded TLS library every handshake fails.
// Used by the one worker thread that owns the connection.
class TlsSession {
  public:
    // The socket must outlive the session.
    TlsSession(const TlsLibrary& library, TcpSocket& socket);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Runs the server side of the handshake with the parsed certificate and key, waiting at most
    // timeoutMs for all of it.
    IoStatus Accept(const TlsCredentials& credentials, int timeoutMs);
    // Reads up to size bytes of application data, waiting at most timeoutMs for the next
    // bytes from the peer. A peer that ends the session gives the connection-reset error.
    IoStatus Read(char* buffer, qsizetype size, int timeoutMs, qsizetype& received);
    // Writes all size bytes, waiting up to timeoutMs (-1: no limit) each time the peer has
    // taken nothing more.
    IoStatus Write(const char* data, qsizetype size, int timeoutMs);
    // Sends the close-notify alert once, without waiting for the peer's; only after a
    // handshake that succeeded and no fatal error since.
    void CloseNotify();

  private:
    enum class Step { kDone, kRetry, kFailed };
    // Clears the library's error queue and the socket error before an SSL call.
    void BeginCall();
    // Looks at the result of one SSL call: done, wait and retry (waiting up to timeoutMs in
    // the direction the library asks for), or failed with status set.
    Step After(int result, int timeoutMs, IoStatus& status);
    QString ErrorText(int sslError, const QString& socketError);
    IoStatus Setup(const TlsCredentials& credentials);

    const OpenSslApi* api_;
    QString apiError_;
    TcpSocket& socket_;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    bool established_ = false;
    bool fatal_ = false;
};

}  // namespace rxwi
