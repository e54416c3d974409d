/*
 * Implements the helpers the server tests share. LogRecorder stores each log call in arrival
 * order. WaitUntil and RunWhileServing keep the Qt event loop of the test thread running, so the
 * server's hand-offs to the GUI thread are served while other threads block. TestClient drives a
 * blocking loopback socket, optionally wrapped in TLS through the libssl.so.3 found beside the
 * test binary. TestServer fills ListenerSettings for an ephemeral loopback port, sets the handler
 * and credentials, then binds and starts the daemon, which is stopped on destruction.
 */
#include "test_support.h"

#include "server/dynamic_library.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace rxwi::test {

TLogEvent LogRecorder::Routine() {
    // The routine captures this, so the recorder must outlive every copy; details are copied when
    // given and stored as nullopt for a null pointer.
    return [this](TLogEventType kind, const QString& message, const QStringList* details) {
        entries_.push_back(
            {kind, message,
             details != nullptr ? std::optional<QStringList>(*details) : std::nullopt});
    };
}

QStringList LogRecorder::Messages() const {
    QStringList messages;
    for (const LogEntry& entry : entries_) {
        messages.append(entry.message);
    }
    return messages;
}

bool LogRecorder::WaitForCount(size_t count, int timeoutMs) const {
    return WaitUntil([&] { return entries_.size() >= count; }, timeoutMs);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    // qWaitFor processes events while polling done and returns false if the time-out passes first.
    return QTest::qWaitFor(done, timeoutMs);
}

void RunWhileServing(const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    // The worker's own join still waits for work, so this function never returns before work ends,
    // even after the 30 s wait gives up.
    std::thread thread([&] {
        work();
        finished = true;
    });
    WaitUntil([&] { return finished.load(); }, 30000);
    thread.join();
}

const TlsLibrary& ProgramTls() {
    // A function-local static: the libraries load once, on first use.
    static const TlsLibrary library(QCoreApplication::applicationDirPath());
    return library;
}

namespace {

QByteArray ReadFile(const char* path) {
    QFile file(QString::fromUtf8(path));
    // A missing file records a non-fatal test failure and yields empty bytes.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return file.readAll();
}

// The client side of TLS, through the same libraries the server loads.
struct ClientApi {
    DynamicLibrary ssl;
    decltype(&::TLS_client_method) TLS_client_method = nullptr;
    decltype(&::SSL_CTX_new) SSL_CTX_new = nullptr;
    decltype(&::SSL_CTX_free) SSL_CTX_free = nullptr;
    decltype(&::SSL_new) SSL_new = nullptr;
    decltype(&::SSL_free) SSL_free = nullptr;
    decltype(&::SSL_set_fd) SSL_set_fd = nullptr;
    decltype(&::SSL_connect) SSL_connect = nullptr;
    decltype(&::SSL_read) SSL_read = nullptr;
    decltype(&::SSL_write) SSL_write = nullptr;

    ClientApi()
        : ssl(DynamicLibrary::Open(QCoreApplication::applicationDirPath() + "/libssl.so.3")) {
        Resolve("TLS_client_method", TLS_client_method);
        Resolve("SSL_CTX_new", SSL_CTX_new);
        Resolve("SSL_CTX_free", SSL_CTX_free);
        Resolve("SSL_new", SSL_new);
        Resolve("SSL_free", SSL_free);
        Resolve("SSL_set_fd", SSL_set_fd);
        Resolve("SSL_connect", SSL_connect);
        Resolve("SSL_read", SSL_read);
        Resolve("SSL_write", SSL_write);
    }
    // The symbol address is cast to the pointer type taken from the OpenSSL declaration; a missing
    // symbol leaves nullptr and records a failure.
    template <typename F>
    void Resolve(const char* name, F& slot) {
        slot = reinterpret_cast<F>(ssl.Symbol(name));
        if (slot == nullptr) {
            ADD_FAILURE() << "test TLS client lacks " << name;
        }
    }
};

const ClientApi& Client() {
    static const ClientApi api;
    return api;
}

}  // namespace

QByteArray TestCertificate() {
    return ReadFile(RXWI_TEST_CERT);
}

QByteArray TestKey() {
    return ReadFile(RXWI_TEST_KEY);
}

struct TestClient::Tls {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    ~Tls() {
        // The SSL object is freed before the context it was created from.
        if (ssl != nullptr) {
            Client().SSL_free(ssl);
        }
        if (context != nullptr) {
            Client().SSL_CTX_free(context);
        }
    }
};

TestClient::TestClient(quint16 port, bool tls) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // A 10 s receive time-out makes recv fail instead of blocking, which ends ReadAll.
    const timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    if (!connected_ || !tls) {
        return;
    }
    const ClientApi& api = Client();
    tls_ = std::make_unique<Tls>();
    tls_->context = api.SSL_CTX_new(api.TLS_client_method());
    tls_->ssl = api.SSL_new(tls_->context);
    api.SSL_set_fd(tls_->ssl, fd_);
    // Connected only when the TCP connect succeeded and, for TLS, SSL_connect returned 1.
    connected_ = api.SSL_connect(tls_->ssl) == 1;
}

TestClient::~TestClient() {
    // TLS state is freed while the socket is still open, then the socket closes.
    tls_.reset();
    if (fd_ >= 0) {
        close(fd_);
    }
}

quint16 TestClient::LocalPort() const {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    // getsockname reports the port the system assigned at connect.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len);
    return ntohs(sin.sin_port);
}

void TestClient::Send(const QByteArray& bytes) {
    if (tls_) {
        Client().SSL_write(tls_->ssl, bytes.constData(), static_cast<int>(bytes.size()));
        return;
    }
    ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

void TestClient::ShutdownSend() {
    shutdown(fd_, SHUT_WR);
}

QByteArray TestClient::ReadAll() {
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const int n = tls_ ? Client().SSL_read(tls_->ssl, buffer, sizeof buffer)
                           : static_cast<int>(recv(fd_, buffer, sizeof buffer, 0));
        // Zero means the peer closed, a negative value an error or the time-out; either ends the
        // read with what came so far.
        if (n <= 0) {
            return all;
        }
        all.append(buffer, n);
    }
}

void TestClient::CloseWithReset() {
    // Linger on with zero time makes close send a reset instead of a normal close; fd_ becomes -1
    // so the destructor skips it.
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    tls_.reset();
    close(fd_);
    fd_ = -1;
}

QByteArray Exchange(quint16 port, bool tls, const QByteArray& request) {
    QByteArray answer;
    // The client runs on another thread while this thread serves the server's hand-offs.
    RunWhileServing([&] {
        TestClient client(port, tls);
        EXPECT_TRUE(client.Connected());
        client.Send(request);
        answer = client.ReadAll();
    });
    return answer;
}

ListenerSettings TestServer::Settings(const Options& options) {
    ListenerSettings settings;
    settings.bindAddress = QStringLiteral("127.0.0.1");
    // Port 0 lets the system pick a free port; Port() reads it back from the daemon.
    settings.port = 0;
    settings.httpsMode = options.https;
    settings.receiveTimeoutMs = options.receiveTimeoutMs;
    settings.acceptPollMs = 20;
    return settings;
}

TestServer::TestServer(const Options& options, LogRecorder& log)
    : daemon_(std::make_unique<THTTPS_Daemon>(log.Routine(), Settings(options), options.tls)) {
    Start(options);
}

TestServer::TestServer(std::unique_ptr<THTTPS_Daemon> daemon, const Options& options)
    : daemon_(std::move(daemon)) {
    Start(options);
}

void TestServer::Start(const Options& options) {
    // Handler and credentials are set before Listen and start, so the first request already sees
    // them.
    daemon_->OnRequest = options.handler;
    daemon_->Certificate = TestCertificate();
    daemon_->PrivateKey = options.privateKey;
    const IoStatus listening = daemon_->Listen();
    EXPECT_TRUE(listening.ok()) << listening.error.toStdString();
    daemon_->start();
}

TestServer::~TestServer() {
    daemon_->Stop();
}

quint16 FreePort() {
    IoStatus status;
    // The probe is destroyed on return, which releases the port again.
    const TcpSocket probe = TcpSocket::Listen(QStringLiteral("127.0.0.1"), 0, 0, status);
    return probe.LocalPort();
}

}  // namespace rxwi::test
