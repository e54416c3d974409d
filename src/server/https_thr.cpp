/*
 * Serves one accepted connection on its own thread: run waits for the start gate and wraps the
 * socket in a Connection, and Execute does the TLS handshake in HTTPS mode before Serve reads one
 * request, passes it to OnRequest through ProcessRequest and writes the status line, header lines
 * and body. Headers carries the request's lines in and the response's out. Each log line is handed
 * to the GUI thread through HandOff, which blocks until it has run there.
 */
#include "https_thr.h"

#include "connection.h"
#include "gui_handoff.h"
#include "http_date.h"
#include "http_request.h"
#include "line_reader.h"
#include "race_detector.h"
#include "sync_call.h"

namespace rxwi {

QByteArray ErrorPage() {
    return QByteArrayLiteral(
        "\xEF\xBB\xBF<html><head><title>Remontix Web interface</title></head>"
        "<body>ERROR!</body></html>\r\n");
}

QString PeerLabelOf(const TcpSocket& socket) {
    return QLatin1Char('[') + socket.PeerAddress() + QLatin1Char(':') +
           QString::number(socket.PeerPort()) + QLatin1Char(']');
}

// peerLabel_ is computed from socket_ after the move, which works only because socket_ is declared
// before peerLabel_.
THTTPS_Thr::THTTPS_Thr(TcpSocket socket, TLogEvent onLog, const WorkerSettings& settings)
    : OnLog(std::move(onLog)),
      socket_(std::move(socket)),
      settings_(settings),
      peerLabel_(PeerLabelOf(socket_)) {}

// Pairs with the HappensBefore at the end of run for the race detector.
THTTPS_Thr::~THTTPS_Thr() {
    HappensAfter(this);  // the thread body has ended
}

void THTTPS_Thr::SyncCall(const std::function<void()>& proc) {
    rxwi::SyncCall(proc, nullptr);
}

void THTTPS_Thr::SyncCall(const std::function<void()>& proc, void* data) {
    rxwi::SyncCall(proc, data);
}

int THTTPS_Thr::ProcessRequest(const QByteArray& method, const QByteArray& uri, TLogEventType& kind,
                               QString& statusText) {
    statusText.clear();
    if (!OnRequest) {
        // The request's own lines must not go back out as response headers.
        Headers.clear();
        OutBody = ErrorPage();
        return 500;
    }
    // The handler gets Headers holding the request's lines and leaves the response's lines in it.
    return OnRequest(*this, method, uri, Headers, InBody, OutBody, kind, statusText);
}

void THTTPS_Thr::run() {
    // Without WaitBeforeRun the future is empty and the body runs at once.
    if (startGate_.valid()) {
        startGate_.wait();
    }
    // Read once, so every log line of one connection uses the same dump level.
    dumpLevel_ = DumpLevel.load();
    {
        // The block ends the Connection before the count drops, so the listener sees zero only
        // once every connection object is gone.
        Connection connection(std::move(socket_), settings_.receiveTimeoutMs);
        Execute(connection);
    }
    if (settings_.running) {
        settings_.running->fetch_sub(1);
    }
    HappensBefore(this);
}

void THTTPS_Thr::Execute(Connection& connection) {
    if (settings_.httpsMode) {
        try {
            // A missing library or missing credentials fails the handshake like a bad peer and is
            // logged as a warning.
            const IoStatus handshake =
                settings_.tls != nullptr && settings_.credentials
                    ? connection.StartTls(*settings_.tls, *settings_.credentials)
                    : IoStatus::Failed(QStringLiteral("TLS library not loaded"));
            if (!handshake.ok()) {
                Log(hletWarning, QStringLiteral("Error while accepting SSL connection from ") +
                                     peerLabel_ + QStringLiteral(": ") + handshake.error);
                return;
            }
        } catch (const std::exception&) {
            Log(hletError,
                QStringLiteral("Exception while accepting SSL connection from ") + peerLabel_);
            return;
        }
    }
    try {
        Serve(connection);
    } catch (const std::exception& e) {
        Log(hletError, QString::fromUtf8(e.what()));
    } catch (...) {
        Log(hletError, QStringLiteral("Unknown error"));
    }
}

void THTTPS_Thr::Serve(Connection& connection) {
    if (dumpLevel_ >= 1) {
        Log(hletInfo, QStringLiteral("Accepted connection from ") + peerLabel_);
    }
    // The reader pulls bytes through connection, so it must not outlive this call.
    LineReader reader([&connection](char* buffer, qsizetype size, qsizetype& received) {
        return connection.ReadSome(buffer, size, received);
    });
    HttpRequest request;
    if (const RequestFailure failure = ReadRequest(reader, request); !failure.ok()) {
        Log(hletError, failure.Message(peerLabel_));
        return;
    }
    Headers = std::move(request.headers);
    InBody = std::move(request.body);
    if (dumpLevel_ >= 1) {
        // Only a request with a Content-Length is dumped in full, with the password field masked.
        if (request.contentLength >= 0) {
            LogData(hletReceiveData, RequestDumpMessage(peerLabel_, request.requestLine, Headers),
                    InBody, DumpMask::kPasswordField);
        } else {
            Log(hletReceiveData, RequestLineDumpMessage(peerLabel_, request.requestLine));
        }
    }

    OutBody.clear();
    TLogEventType kind = hletInfo;
    QString statusText;
    const int status = ProcessRequest(request.method, request.uri, kind, statusText);

    const QByteArray statusLine = "HTTP/1.0 " + QByteArray::number(status);
    QByteArray head = statusLine + "\r\n";
    // A two-token request line gets the status line and the body only.
    if (!request.protocol.isEmpty()) {
        // The fixed lines follow the handler's, Content-length counts OutBody, and the empty array
        // last becomes the blank line that ends the head: "HTTP/1.0 200\r\n...Date: ...\r\n\r\n".
        Headers << "Server: Remontix web interface HTTP(S) server"
                << "Content-length: " + QByteArray::number(OutBody.size()) << "Connection: close"
                << "Date: " + HttpDate(QDateTime::currentDateTime()) << QByteArray();
        for (const QByteArray& line : Headers) {
            head += line + "\r\n";
        }
    }
    const int Stage = 5;  // the request has been read and answered
    if (const IoStatus sent = connection.Send(head); !sent.ok()) {
        Log(hletError,
            RequestFailure{RequestFailure::kSocketError, Stage, sent.error}.Message(peerLabel_));
        return;
    }
    if (!OutBody.isEmpty()) {
        connection.Send(OutBody);  // a peer gone by now is told nothing more anyway
    }

    if (dumpLevel_ >= 1) {
        LogData(hletSendData, ResponseDumpMessage(peerLabel_, statusLine, Headers, statusText),
                OutBody, DumpMask::kNone);
    } else {
        // The summary line uses the kind and status text that OnRequest chose.
        Log(kind, peerLabel_ + QLatin1Char(' ') + statusText);
    }
}

void THTTPS_Thr::Log(TLogEventType kind, const QString& message) {
    HandOff(kind, message, nullptr);
}

void THTTPS_Thr::LogData(TLogEventType kind, const QString& message, const QByteArray& data,
                         DumpMask mask) {
    // lines lives on this stack while the GUI thread reads it, which holds because RunOnGuiThread
    // returns only after the call has run.
    const QStringList lines = DumpLines(data, dumpLevel_, mask);
    HandOff(kind, message, &lines);
}

void THTTPS_Thr::HandOff(TLogEventType kind, const QString& message, const QStringList* lines) {
    // When the program is closing RunOnGuiThread throws, and the line is dropped.
    try {
        RunOnGuiThread([&] { DoLog(kind, message, lines); });
    } catch (...) {
        // A log routine that fails has nowhere to report to.
    }
}

void THTTPS_Thr::DoLog(TLogEventType kind, const QString& message, const QStringList* lines) const {
    if (OnLog && (!message.isEmpty() || lines != nullptr)) {
        OnLog(kind, message, lines);
    }
}

}  // namespace rxwi
