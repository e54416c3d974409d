// The POSIX implementation of TcpSocket.
#include "tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>

namespace rxwi {
namespace {

// Every other code gets the C library's message through std::system_category; TimeoutText and
// ResetText also come from here, so callers can compare a status's text with them.
QString ErrorText(int code) {
    // Fixed wording for the two errors that the server's log messages are read for.
    if (code == ETIMEDOUT) {
        return QStringLiteral("Connection timed out");
    }
    if (code == ECONNRESET) {
        return QStringLiteral("Connection reset by peer");
    }
    return QString::fromStdString(std::system_category().message(code));
}

// IoStatus::Failed turns an empty message into "Unknown error", so a failure never reads as
// success.
IoStatus Failure(int code) {
    return IoStatus::Failed(ErrorText(code));
}

// A peer that closes while we write must give an error, not end the process: the TLS
// library writes to the socket without MSG_NOSIGNAL, so the signal is ignored process-wide.
void IgnoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

int Fd(TcpSocket::Handle handle) {
    return static_cast<int>(handle);
}

}  // namespace

TcpSocket::~TcpSocket() {
    Close();
}

// The source is left holding kInvalid, so its destructor closes nothing.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(other.handle_),
      peerAddress_(std::move(other.peerAddress_)),
      peerPort_(other.peerPort_) {
    other.handle_ = kInvalid;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    // Self-assignment is skipped; otherwise the handle held now is closed before the other's is
    // taken over.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        peerAddress_ = std::move(other.peerAddress_);
        peerPort_ = other.peerPort_;
        other.handle_ = kInvalid;
    }
    return *this;
}

TcpSocket TcpSocket::Listen(const QString& address, quint16 port, int lingerSeconds,
                            IoStatus& status) {
    // Set on each Listen, before any connection can be accepted.
    IgnoreBrokenPipe();
    const QString where = address + QLatin1Char(':') + QString::number(port);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    // inet_pton returns 1 only for dotted IPv4 text, so a host name is refused here.
    if (inet_pton(AF_INET, address.toLatin1().constData(), &sin.sin_addr) != 1) {
        status = IoStatus::Failed(QStringLiteral("cannot bind ") + where +
                                  QStringLiteral(": not an IPv4 address"));
        return {};
    }
    // The object owns the handle from here on, so each early return below closes it when socket
    // goes out of scope.
    TcpSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsOpen()) {
        status = Failure(errno);
        return {};
    }
    const linger lin{1, lingerSeconds};
    setsockopt(Fd(socket.handle_), SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
    // Lets a restart bind while closed connections of the last run wait out TIME_WAIT;
    // a port held by a listening socket still fails.
    const int reuse = 1;
    setsockopt(Fd(socket.handle_), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (bind(Fd(socket.handle_), reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0 ||
        listen(Fd(socket.handle_), SOMAXCONN) != 0) {
        status = IoStatus::Failed(QStringLiteral("cannot bind ") + where + QStringLiteral(": ") +
                                  ErrorText(errno));
        return {};
    }
    status = {};
    return socket;
}

quint16 TcpSocket::LocalPort() const {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    // 0 on failure, the same value as an unbound port.
    if (getsockname(Fd(handle_), reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
        return 0;
    }
    return ntohs(sin.sin_port);
}

IoStatus TcpSocket::Wait(WaitFor what, int timeoutMs) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd pfd{Fd(handle_), static_cast<short>(what == WaitFor::kReadable ? POLLIN : POLLOUT), 0};
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounds the time left up to whole milliseconds and never below zero, e.g. 0.3 ms left
            // waits 1 ms rather than 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const int ready = poll(&pfd, 1, wait);
        // Any reported event counts, including error or hang-up, so the following recv or send
        // reports it.
        if (ready > 0) {
            return {};
        }
        if (ready == 0) {
            return Failure(ETIMEDOUT);
        }
        // After an interrupting signal, the loop polls again for only the time left, so
        // interruptions never stretch the overall limit.
        if (errno != EINTR) {
            return Failure(errno);
        }
    }
}

TcpSocket TcpSocket::Accept(IoStatus& status) const {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    // Gives the connection the same non-blocking and close-on-exec flags as the listener; with
    // nothing pending, accept4 fails and the caller gets that status.
    TcpSocket socket(accept4(Fd(handle_), reinterpret_cast<sockaddr*>(&sin), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.IsOpen()) {
        status = Failure(errno);
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
    socket.peerAddress_ = QString::fromLatin1(text);
    socket.peerPort_ = ntohs(sin.sin_port);
    status = {};
    return socket;
}

IoStatus TcpSocket::Receive(char* buffer, qsizetype size, int timeoutMs, qsizetype& received) {
    received = 0;
    for (;;) {
        const ssize_t n = recv(Fd(handle_), buffer, static_cast<size_t>(size), 0);
        if (n > 0) {
            received = n;
            return {};
        }
        // recv returning 0 is the peer's orderly close, reported with the same reset text as a
        // real reset.
        if (n == 0) {
            return Failure(ECONNRESET);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return Failure(errno);
        }
        // Waits only after EAGAIN and then reads again; each wait gets the full timeoutMs.
        if (IoStatus waited = Wait(WaitFor::kReadable, timeoutMs); !waited.ok()) {
            return waited;
        }
    }
}

IoStatus TcpSocket::Send(const char* data, qsizetype size, int timeoutMs) {
    while (size > 0) {
        // A partial send advances data and loops, e.g. 10 of 25 bytes accepted leaves 15 for the
        // next send.
        const ssize_t n = send(Fd(handle_), data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n >= 0) {
            data += n;
            size -= n;
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return Failure(errno);
        }
        // The limit restarts each time the socket is full, so a peer that keeps taking bytes
        // slowly is never timed out here.
        if (IoStatus waited = Wait(WaitFor::kWritable, timeoutMs); !waited.ok()) {
            return waited;
        }
    }
    return {};
}

void TcpSocket::ShutdownSend() {
    shutdown(Fd(handle_), SHUT_WR);
}

void TcpSocket::DiscardInput() {
    char sink[4096];
    // Ends at the first recv that returns 0 or fails, including EAGAIN when nothing more is
    // waiting.
    while (recv(Fd(handle_), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

void TcpSocket::Close() {
    if (IsOpen()) {
        ::close(Fd(handle_));
        // Reset after closing, so a second Close, and the destructor after it, do nothing.
        handle_ = kInvalid;
    }
}

QString TcpSocket::TimeoutText() {
    return ErrorText(ETIMEDOUT);
}

QString TcpSocket::ResetText() {
    return ErrorText(ECONNRESET);
}

QString TcpSocket::LastErrorText() {
    // errno is per thread, so only the calling thread's last error is read; after ClearLastError,
    // 0 means the call in between set none.
    return errno != 0 ? ErrorText(errno) : QString();
}

void TcpSocket::ClearLastError() {
    errno = 0;
}

}  // namespace rxwi
