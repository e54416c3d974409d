// Helpers of the server tests: a log recorder, a loopback client (plain or TLS), a listener
// on loopback, and a way to wait while serving the server's hand-offs.
#pragma once

#include "server/https_daemon.h"
#include "server/log_event.h"
#include "server/request_event.h"
#include "server/tls_library.h"
#include "server/traffic_dump.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rxwi::test {

// One log call as the log routine received it.
struct LogEntry {
    TLogEventType kind;
    QString message;
    std::optional<QStringList> details;  // nullopt: no details list given
};

// A log routine that keeps every call. Called on the GUI (test) thread only.
class LogRecorder {
  public:
    TLogEvent Routine();
    const std::vector<LogEntry>& Entries() const { return entries_; }
    QStringList Messages() const;
    // Serves hand-offs until at least count entries arrived; false on time-out.
    bool WaitForCount(size_t count, int timeoutMs = 10000) const;

  private:
    std::vector<LogEntry> entries_;
};

// Waits while serving events (hand-offs, deferred deletes) until done() holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs work on another thread while this thread serves the server's hand-offs, as the GUI
// thread does; returns when work has finished.
void RunWhileServing(const std::function<void()>& work);

// The TLS libraries in the test program's folder (copied there by the build).
const TlsLibrary& ProgramTls();
QByteArray TestCertificate();
QByteArray TestKey();

// A blocking client of 127.0.0.1:port, plain or TLS. Every read gives up after 10 s.
// Used on one thread (not the GUI thread while the server needs hand-offs).
class TestClient {
  public:
    TestClient(quint16 port, bool tls);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connected() const { return connected_; }
    // The client's own port, which the server shows in its peer label.
    quint16 LocalPort() const;
    void Send(const QByteArray& bytes);
    // Ends the sending direction (plain TCP).
    void ShutdownSend();
    // Everything the server sends until it closes the connection.
    QByteArray ReadAll();
    // Closes so that the server gets a reset.
    void CloseWithReset();

  private:
    struct Tls;
    int fd_ = -1;
    bool connected_ = false;
    std::unique_ptr<Tls> tls_;
};

// Sends request to the server on its own thread, reads the answer to the end.
QByteArray Exchange(quint16 port, bool tls, const QByteArray& request);

// A listener on 127.0.0.1 (any free port) with short time-outs; stopped when destroyed.
class TestServer {
  public:
    struct Options {
        bool https = false;
        int receiveTimeoutMs = 200;
        TRequestEvent handler;
        const TlsLibrary* tls = &ProgramTls();
        QByteArray privateKey = TestKey();  // DER RSA key the listener is given
    };

    TestServer(const Options& options, LogRecorder& log);
    // Takes a listener made by the caller (e.g. a subclass), binds and starts it.
    TestServer(std::unique_ptr<THTTPS_Daemon> daemon, const Options& options);
    ~TestServer();

    quint16 Port() const { return daemon_->Port(); }
    static ListenerSettings Settings(const Options& options);

  private:
    void Start(const Options& options);
    std::unique_ptr<THTTPS_Daemon> daemon_;
};

// Sets the process-wide dump level for one test, and back to 0 at its end.
class DumpLevelGuard {
  public:
    explicit DumpLevelGuard(std::uint8_t level) { DumpLevel = level; }
    ~DumpLevelGuard() { DumpLevel = 0; }
};

// A port on 127.0.0.1 that was free a moment ago.
quint16 FreePort();

}  // namespace rxwi::test
