/*
 * Drives one server-side TLS connection through the resolved OpenSSL functions over a non-blocking
 * TcpSocket. Accept first runs Setup, which builds a fresh SSL_CTX from the shared credentials and
 * binds an SSL object to the socket's handle, then loops over SSL_accept; Read and Write loop over
 * SSL_read and SSL_write the same way. Each call is preceded by BeginCall, which clears stale
 * errors, and its result goes to After, which finishes, waits on the socket in the direction the
 * library asks for and retries, or turns the failure into an IoStatus text. established_ and
 * fatal_ decide whether CloseNotify may send its alert.
 */
#include "tls_session.h"

#include "openssl_api.h"
#include "tls_credentials.h"
#include "tls_library.h"

#include <chrono>
#include <climits>

namespace rxwi {
namespace {

// Milliseconds left until deadline, rounded up and clamped at zero: 0.4 ms left gives 1, a
// deadline already passed gives 0, so Wait never receives a negative value from here.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

TlsSession::TlsSession(const TlsLibrary& library, TcpSocket& socket)
    : api_(library.Api()), apiError_(library.ApiError()), socket_(socket) {}

TlsSession::~TlsSession() {
    // The SSL object is freed before the context it was made from. Either may be null when Setup
    // stopped early or Accept never ran; both are set only after Setup has checked that api_ is
    // not null.
    if (ssl_ != nullptr) {
        api_->SSL_free(ssl_);
    }
    if (context_ != nullptr) {
        api_->SSL_CTX_free(context_);
    }
}

IoStatus TlsSession::Setup(const TlsCredentials& credentials) {
    // With no usable library or unparsed credentials the handshake fails with the stored reason
    // before the socket is touched.
    if (api_ == nullptr) {
        return IoStatus::Failed(apiError_);
    }
    if (!credentials.Error().isEmpty()) {
        return IoStatus::Failed(credentials.Error());
    }
    // Emptying the error queue first makes ErrorText report an error from this setup rather than
    // one left by an earlier call.
    BeginCall();
    context_ = api_->SSL_CTX_new(api_->TLS_server_method());
    if (context_ == nullptr) {
        return IoStatus::Failed(ErrorText(SSL_ERROR_SSL, {}));
    }
    api_->SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    // The three settings are tried in order and the first refusal stops; the context already made
    // stays in context_ and is freed by the destructor.
    if (api_->SSL_CTX_set_cipher_list(context_, "DEFAULT") != 1 ||
        api_->SSL_CTX_use_certificate(context_, credentials.Certificate()) != 1 ||
        api_->SSL_CTX_use_PrivateKey(context_, credentials.PrivateKey()) != 1) {
        return IoStatus::Failed(ErrorText(SSL_ERROR_SSL, {}));
    }
    ssl_ = api_->SSL_new(context_);
    // SSL_set_fd takes an int, hence the cast of the native handle; a failure here leaves context_
    // and perhaps ssl_ for the destructor.
    if (ssl_ == nullptr || api_->SSL_set_fd(ssl_, static_cast<int>(socket_.NativeHandle())) != 1) {
        return IoStatus::Failed(ErrorText(SSL_ERROR_SSL, {}));
    }
    return {};
}

IoStatus TlsSession::Accept(const TlsCredentials& credentials, int timeoutMs) {
    if (IoStatus setup = Setup(credentials); !setup.ok()) {
        // Marking the session fatal keeps CloseNotify from calling into an SSL object that was
        // never completed.
        fatal_ = true;
        return setup;
    }
    // One deadline covers the whole handshake: each wait gets only the time left, so many round
    // trips cannot stretch it past timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        BeginCall();
        IoStatus status;
        switch (After(api_->SSL_accept(ssl_), Remaining(deadline), status)) {
            case Step::kDone:
                // Only a completed handshake sets established_, which CloseNotify requires.
                established_ = true;
                return {};
            case Step::kRetry:
                continue;
            case Step::kFailed:
                return status;
        }
    }
}

IoStatus TlsSession::Read(char* buffer, qsizetype size, int timeoutMs, qsizetype& received) {
    received = 0;
    // SSL_read takes an int length, so a larger buffer is offered at most INT_MAX bytes; one call
    // returns what one SSL_read delivers, which may be less than size.
    const int chunk = static_cast<int>(std::min<qsizetype>(size, INT_MAX));
    for (;;) {
        BeginCall();
        const int n = api_->SSL_read(ssl_, buffer, chunk);
        IoStatus status;
        // Unlike Accept, every wait here gets the full timeoutMs afresh.
        switch (After(n, timeoutMs, status)) {
            case Step::kDone:
                received = n;
                return {};
            case Step::kRetry:
                continue;
            case Step::kFailed:
                return status;
        }
    }
}

IoStatus TlsSession::Write(const char* data, qsizetype size, int timeoutMs) {
    // A partial write advances data and shrinks size by n, and the loop runs until size reaches
    // zero; size zero returns success without any call.
    while (size > 0) {
        const int chunk = static_cast<int>(std::min<qsizetype>(size, INT_MAX));
        BeginCall();
        const int n = api_->SSL_write(ssl_, data, chunk);
        IoStatus status;
        switch (After(n, timeoutMs, status)) {
            case Step::kDone:
                data += n;
                size -= n;
                break;
            case Step::kRetry:
                // The same chunk is offered again once the socket became readable or writable, as
                // the library asked.
                break;
            case Step::kFailed:
                return status;
        }
    }
    return {};
}

void TlsSession::CloseNotify() {
    if (!established_ || fatal_) {
        return;
    }
    BeginCall();
    // The result is ignored: the alert is sent at most once per call and the peer's reply is not
    // awaited.
    api_->SSL_shutdown(ssl_);
}

void TlsSession::BeginCall() {
    api_->ERR_clear_error();
    TcpSocket::ClearLastError();
}

TlsSession::Step TlsSession::After(int result, int timeoutMs, IoStatus& status) {
    // Read first so that SSL_get_error and later calls cannot overwrite it; it is used only for
    // SSL_ERROR_SYSCALL failures.
    const QString socketError = TcpSocket::LastErrorText();  // before anything changes errno
    if (result > 0) {
        return Step::kDone;
    }
    const int error = api_->SSL_get_error(ssl_, result);
    // The library may want to read during a write or write during a read, so the wait direction
    // comes from its answer, not from the call being made.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        status = socket_.Wait(
            error == SSL_ERROR_WANT_READ ? WaitFor::kReadable : WaitFor::kWritable, timeoutMs);
        // A wait that times out or fails ends the call with the wait's own status.
        return status.ok() ? Step::kRetry : Step::kFailed;
    }
    if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
        // Other failures, such as the peer's close-notify, leave fatal_ clear, so CloseNotify may
        // still answer with its own alert.
        fatal_ = true;  // the library forbids a shutdown after these
    }
    status = IoStatus::Failed(ErrorText(error, socketError));
    return Step::kFailed;
}

QString TlsSession::ErrorText(int sslError, const QString& socketError) {
    // The peer's orderly close is reported with the same text as a dropped connection, so callers
    // treat both alike.
    if (sslError == SSL_ERROR_ZERO_RETURN) {
        return TcpSocket::ResetText();
    }
    // Only the first queued error is reported, cut to fit the 256-byte buffer.
    const unsigned long code = api_->ERR_get_error();
    if (code != 0) {
        char text[256] = {};
        api_->ERR_error_string_n(code, text, sizeof text);
        return QString::fromLatin1(text);
    }
    if (sslError == SSL_ERROR_SYSCALL) {
        // An empty error queue with no socket error means the peer closed the connection.
        return socketError.isEmpty() ? TcpSocket::ResetText() : socketError;
    }
    // A code with nothing queued and no special case becomes "TLS error " followed by its number.
    return QStringLiteral("TLS error ") + QString::number(sslError);
}

}  // namespace rxwi
