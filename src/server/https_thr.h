// THTTPS_Thr: the worker thread that serves one connection.
#pragma once

#include "log_event.h"
#include "request_event.h"
#include "tcp_socket.h"
#include "traffic_dump.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

namespace rxwi {

class Connection;
class TlsCredentials;
class TlsLibrary;

// Longest wait for the next bytes of a request in the program, in milliseconds.
inline constexpr int RecvTimeout = 120000;

// How a worker serves its connection; given by the listener.
struct WorkerSettings {
    bool httpsMode = true;
    // Longest wait for the next bytes of a request, and for the whole TLS handshake.
    int receiveTimeoutMs = RecvTimeout;
    // The TLS libraries; without them (or when not loaded) every handshake fails.
    const TlsLibrary* tls = nullptr;
    // The server's certificate and key, parsed once by the listener and shared (HTTPS mode).
    std::shared_ptr<const TlsCredentials> credentials;
    // Workers that have started and not yet ended; each worker counts itself off at its end.
    std::shared_ptr<std::atomic<int>> running;
};

// The body sent with status 500 when no request handler is set: a UTF-8 byte order mark, a
// short HTML page saying ERROR!, CR LF.
QByteArray ErrorPage();

// "[" + dotted IPv4 address + ":" + port + "]" of an accepted connection's remote end.
QString PeerLabelOf(const TcpSocket& socket);

// One connection from accept to close, on a thread of its own: the TLS handshake (HTTPS
// mode), one HTTP/1.0 request (request line, header lines, a body of Content-Length bytes),
// the request handler OnRequest called on this thread, the response (status line "HTTP/1.0 "
// + code without a reason phrase, header lines, body), one summary log line, close.
// There is no keep-alive. Log lines reach OnLog on the GUI thread through a blocking
// hand-off. Once the listener has started it, the worker frees itself: the GUI thread's
// event loop deletes it after its thread has ended. Nothing keeps a pointer to it.
class THTTPS_Thr : public QThread, public SyncCaller {
  public:
    // Takes the accepted connection. The worker stays idle until started. Any thread.
    THTTPS_Thr(TcpSocket socket, TLogEvent onLog, const WorkerSettings& settings);
    ~THTTPS_Thr() override;

    // Set before the thread starts; read-only afterwards.
    TLogEvent OnLog;
    TRequestEvent OnRequest;

    // Makes the thread body wait until gate is ready before it touches anything, so that the
    // one who starts the thread can inspect it before it may free itself. Before start().
    void WaitBeforeRun(std::future<void> gate) { startGate_ = std::move(gate); }

    // Runs proc on the GUI thread under SyncLock (see sync_call.h). This worker's thread,
    // inside OnRequest.
    void SyncCall(const std::function<void()>& proc) override;
    // The same with SyncData set to data while proc runs.
    void SyncCall(const std::function<void()>& proc, void* data);

    // Calls OnRequest for the request in Headers and InBody, which fills Headers and OutBody
    // with the response. Without a handler: no header lines, ErrorPage() as the body, 500.
    // statusText is emptied first. This worker's thread.
    int ProcessRequest(const QByteArray& method, const QByteArray& uri, TLogEventType& kind,
                       QString& statusText);

    // "[address:port]" of the remote end. Any thread.
    const QString& PeerLabel() const { return peerLabel_; }

  protected:
    // The thread body: handshake, request, response, close.
    void run() override;

  private:
    void Execute(Connection& connection);
    // Reads, dispatches and answers one request, logging the outcome.
    void Serve(Connection& connection);
    // Log lines, handed to the GUI thread; the worker waits until each has been written.
    void Log(TLogEventType kind, const QString& message);
    void LogData(TLogEventType kind, const QString& message, const QByteArray& data, DumpMask mask);
    void HandOff(TLogEventType kind, const QString& message, const QStringList* lines);
    // Runs on the GUI thread: passes the event to OnLog unless it is empty.
    void DoLog(TLogEventType kind, const QString& message, const QStringList* lines) const;

    TcpSocket socket_;  // until the thread body takes it over
    WorkerSettings settings_;
    QString peerLabel_;
    std::future<void> startGate_;
    std::uint8_t dumpLevel_ = 0;

    QByteArrayList Headers;  // the request's header lines, then the response's
    QByteArray InBody;
    QByteArray OutBody;
};

}  // namespace rxwi
