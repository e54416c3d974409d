// THTTPS_Daemon: the listener thread that accepts connections and starts their workers.
#pragma once

#include "https_thr.h"
#include "log_event.h"
#include "request_event.h"
#include "server_options.h"
#include "tcp_socket.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <memory>

namespace rxwi {

class TlsLibrary;

// Longest wait for a connection before the listener looks at its stop flag again.
inline constexpr int AcceptPollMs = 1000;
// Linger on close of the listening socket, in seconds.
inline constexpr int LingerSeconds = 10;

// Where and how the listener listens, and how long its workers wait for a request.
struct ListenerSettings {
    QString bindAddress = QStringLiteral("0.0.0.0");
    quint16 port = 443;  // 0: any free port
    bool httpsMode = true;
    int receiveTimeoutMs = RecvTimeout;
    int acceptPollMs = AcceptPollMs;

    // The program's settings: all interfaces, 443 with TLS or 80 without, by HttpsMode.
    static ListenerSettings ForProgram(const ServerOptions& options);
};

// The listener: owns the listening socket and, on its own thread, accepts connections until
// its stop flag (requestInterruption) is set, starting one THTTPS_Thr per connection with
// copies of OnLog, OnRequest and, in HTTPS mode, Certificate and PrivateKey as parsed once when
// the thread starts (TlsCredentials), shared by every worker. It keeps no
// reference to a worker. A worker that cannot be started is logged and its connection
// closed. Created, bound, started, stopped and destroyed by the GUI thread (the server
// controller), which sets the public fields before start().
class THTTPS_Daemon : public QThread {
  public:
    // tls: the TLS libraries for HTTPS mode; must outlive the listener and its workers.
    THTTPS_Daemon(TLogEvent onLog, const ListenerSettings& settings, const TlsLibrary* tls);
    ~THTTPS_Daemon() override;

    // Set before start(); read-only afterwards.
    TLogEvent OnLog;
    TRequestEvent OnRequest;
    QByteArray Certificate;  // DER X.509 certificate (HTTPS mode)
    QByteArray PrivateKey;   // DER RSA private key (HTTPS mode)

    // Binds the listening socket (with linger on close) and listens. GUI thread, before
    // start(); on failure the status carries the reason and the listener must not start.
    IoStatus Listen();
    // The port actually listened on (the real one when the settings asked for port 0).
    quint16 Port() const { return ListenSocket.LocalPort(); }

    // Sets the stop flag and waits until the thread has ended (at once when it never
    // started), serving the hand-offs of the listener and the workers to this thread
    // meanwhile. The listener sees the flag within one accept poll. GUI thread.
    void Stop();

  protected:
    // The accept loop.
    void run() override;
    // Starts a worker's thread; false when no thread could be created. A seam for tests.
    virtual bool StartThread(QThread& worker);

  private:
    // Starts the worker and hands it its own life; false (worker and connection gone) when
    // its thread could not be started.
    bool LaunchWorker(std::unique_ptr<THTTPS_Thr> worker);
    void Log(TLogEventType kind, const QString& message);

    ListenerSettings settings_;
    const TlsLibrary* tls_;
    TcpSocket ListenSocket;
};

}  // namespace rxwi
