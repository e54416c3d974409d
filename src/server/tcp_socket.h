// IPv4 TCP sockets for the listener and the connection workers.
#pragma once

#include <QString>

#include <cstdint>

namespace rxwi {

// Outcome of a socket or TLS call: success, or a readable description of the failure.
struct IoStatus {
    QString error;  // empty on success, never empty on failure

    bool ok() const { return error.isEmpty(); }
    static IoStatus Failed(const QString& description) {
        return {description.isEmpty() ? QStringLiteral("Unknown error") : description};
    }
};

// What a wait on a socket waits for.
enum class WaitFor { kReadable, kWritable };

// One IPv4 TCP socket: a listening socket or one accepted connection, always in non-blocking
// mode (waits are explicit, with a time-out). Owns its handle and closes it when destroyed.
// Every operating-system call of the server's networking lives behind this class, in
// tcp_socket_posix.cpp; another platform fills in a file of its own.
// A socket is used by one thread at a time; it may be handed to another thread between uses.
class TcpSocket {
  public:
    using Handle = std::intptr_t;

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Creates a listening socket bound to address:port (dotted IPv4; port 0 picks a free
    // port), with linger on close for lingerSeconds, address reuse, and the largest backlog.
    // On failure returns a closed socket and sets status.
    static TcpSocket Listen(const QString& address, quint16 port, int lingerSeconds,
                            IoStatus& status);

    bool IsOpen() const { return handle_ != kInvalid; }
    // The handle for the TLS library, which reads and writes the socket itself.
    Handle NativeHandle() const { return handle_; }
    // The local port of a bound socket (the real one when it was bound to port 0).
    quint16 LocalPort() const;
    // The remote end of an accepted connection.
    const QString& PeerAddress() const { return peerAddress_; }
    quint16 PeerPort() const { return peerPort_; }

    // Waits up to timeoutMs (-1: no limit) until the socket is readable or writable, or has
    // an error or end of input to report. Fails with the time-out description on time-out.
    IoStatus Wait(WaitFor what, int timeoutMs) const;

    // Takes one pending connection off a listening socket. Fails when none is pending.
    TcpSocket Accept(IoStatus& status) const;

    // Reads up to size bytes, waiting up to timeoutMs when none are there yet. The peer
    // closing the connection is the connection-reset error.
    IoStatus Receive(char* buffer, qsizetype size, int timeoutMs, qsizetype& received);
    // Sends all size bytes, waiting up to timeoutMs (-1: no limit) each time the peer has
    // taken nothing more.
    IoStatus Send(const char* data, qsizetype size, int timeoutMs);
    // Ends the sending direction (the peer reads end of input).
    void ShutdownSend();
    // Reads and drops whatever input is waiting now, without waiting for more.
    void DiscardInput();
    void Close();

    // Descriptions of the failures that callers above the socket produce themselves.
    static QString TimeoutText();
    static QString ResetText();
    // Description of the last socket error of the calling thread, empty when there is none;
    // read after a TLS library call that was preceded by ClearLastError().
    static QString LastErrorText();
    static void ClearLastError();

  private:
    static constexpr Handle kInvalid = -1;

    explicit TcpSocket(Handle handle) : handle_(handle) {}

    Handle handle_ = kInvalid;
    QString peerAddress_;
    quint16 peerPort_ = 0;
};

}  // namespace rxwi
