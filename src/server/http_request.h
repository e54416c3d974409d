// Reading one HTTP/1.0 request: request line, header lines, body by Content-Length.
#pragma once

#include "line_reader.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace rxwi {

// One request as it was read.
struct HttpRequest {
    QByteArray requestLine;  // as received, for the traffic dump
    QByteArray method;       // first token, case kept
    QByteArray uri;          // second token, not decoded
    QByteArray protocol;     // third token; empty for a two-token request line
    // Header lines in arrival order, without the empty line that ends them; each indented
    // by two blanks when contentLength is 0 or more.
    QByteArrayList headers;
    int contentLength = -1;  // -1: none given (or not a valid number)
    QByteArray body;         // exactly contentLength bytes, or empty
};

// Why a request could not be read, and how far the reading got (the stage shown in the log).
struct RequestFailure {
    enum Kind { kNone, kBadRequest, kSocketError };

    Kind kind = kNone;
    int stage = 0;
    QString socketError;  // the socket layer's description, for kSocketError

    bool ok() const { return kind == kNone; }
    // The log line: "(stage)Bad request from [a:p]" or "(stage)Socket error [a:p]<description>".
    QString Message(const QString& peerLabel) const;
};

// Reads one request from in. Stages: 1 request line, 2 URI, 3 header lines (a protocol token
// not starting with "HTTP/" reports 4), 4 body. Any thread; no shared state.
RequestFailure ReadRequest(LineReader& in, HttpRequest& request);

// Splits off the text before the first blank and leaves the text after it in rest; both are
// trimmed of blanks (spaces only). Without a blank, all of rest is the token.
QByteArray TakeToken(QByteArray& rest);

// For a header line that begins, in any case, with "Content-Length:": the decimal number
// after the line's first blank, or -1 when there is no blank or no valid signed 32-bit
// number there. Not such a line: nullopt.
std::optional<int> ContentLengthOf(const QByteArray& line);

}  // namespace rxwi
