/*
 * Wraps an accepted socket with an optional TLS session; Track records every failed call so that
 * Close can skip the graceful shutdown.
 */
#include "connection.h"

namespace rxwi {

Connection::Connection(TcpSocket socket, int receiveTimeoutMs)
    : socket_(std::move(socket)), receiveTimeoutMs_(receiveTimeoutMs) {}

Connection::~Connection() {
    Close();
}

IoStatus Connection::StartTls(const TlsLibrary& library, const TlsCredentials& credentials) {
    tls_ = std::make_unique<TlsSession>(library, socket_);
    return Track(tls_->Accept(credentials, receiveTimeoutMs_));
}

IoStatus Connection::ReadSome(char* buffer, qsizetype size, qsizetype& received) {
    if (tls_) {
        return Track(tls_->Read(buffer, size, receiveTimeoutMs_, received));
    }
    return Track(socket_.Receive(buffer, size, receiveTimeoutMs_, received));
}

IoStatus Connection::Send(const QByteArray& data) {
    if (tls_) {
        return Track(tls_->Write(data.constData(), data.size(), receiveTimeoutMs_));
    }
    // A peer that stops reading must not hold the worker for ever: the same limit as reads.
    return Track(socket_.Send(data.constData(), data.size(), receiveTimeoutMs_));
}

void Connection::Close() {
    // A socket that is no longer open means Close already ran, so later calls, the destructor's
    // included, return here.
    if (!socket_.IsOpen()) {
        return;
    }
    if (tls_) {
        tls_->CloseNotify();
    }
    // After a failure the peer may be gone or stalled, so the shutdown of sending and the draining
    // of input are skipped.
    if (!failed_) {
        socket_.ShutdownSend();
        socket_.DiscardInput();
    }
    // The session is dropped before the socket it was built on is closed.
    tls_.reset();
    socket_.Close();
}

IoStatus Connection::Track(IoStatus status) {
    if (!status.ok()) {
        failed_ = true;
    }
    return status;
}

}  // namespace rxwi
