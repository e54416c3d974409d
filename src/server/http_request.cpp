/*
 * Parses one HTTP request from a LineReader. TakeToken cuts the request line into method, URI and
 * protocol, header lines are collected until an empty line while ContentLengthOf watches for the
 * body's length, and ReadBytes then fetches exactly that many bytes. Every exit returns a
 * RequestFailure whose stage tells how far reading got, and Message turns it into the log line.
 */
#include "http_request.h"

#include "trim.h"

#include <limits>

namespace rxwi {
namespace {

RequestFailure BadRequest(int stage) {
    return {RequestFailure::kBadRequest, stage, {}};
}

RequestFailure SocketError(int stage, const IoStatus& status) {
    return {RequestFailure::kSocketError, stage, status.error};
}

// A decimal integer: optional sign, digits, nothing else, within 32 bits.
std::optional<int> ParseInt32(const QByteArray& text) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) {
        i = 1;
    }
    // An empty text or a lone sign has no digits.
    if (i == text.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
        // The bound is INT_MAX + 1 so that "-2147483648" can finish the loop; "2147483648" also
        // gets through here and is refused by the range check once the sign is applied.
        if (value > qint64{std::numeric_limits<int>::max()} + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

QString RequestFailure::Message(const QString& peerLabel) const {
    const QString prefix = QLatin1Char('(') + QString::number(stage) + QLatin1Char(')');
    if (kind == kBadRequest) {
        return prefix + QStringLiteral("Bad request from ") + peerLabel;
    }
    return prefix + QStringLiteral("Socket error ") + peerLabel + socketError;
}

QByteArray TakeToken(QByteArray& rest) {
    const qsizetype blank = rest.indexOf(' ');
    if (blank < 0) {
        QByteArray token = TrimBlanks(rest);
        rest.clear();
        return token;
    }
    // For "GET /a HTTP/1.0" this returns "GET" and leaves "/a HTTP/1.0" in rest; a leading blank
    // yields an empty token.
    QByteArray token = TrimBlanks(rest.left(blank));
    rest = TrimBlanks(rest.mid(blank + 1));
    return token;
}

std::optional<int> ContentLengthOf(const QByteArray& line) {
    if (!line.toUpper().startsWith("CONTENT-LENGTH:")) {
        return std::nullopt;
    }
    // The number is everything after the first blank, so "Content-Length: 12" gives 12 while
    // "Content-Length:12" gives -1.
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0) {
        return -1;
    }
    return ParseInt32(line.mid(blank + 1)).value_or(-1);
}

RequestFailure ReadRequest(LineReader& in, HttpRequest& request) {
    // Clearing first leaves no field from an earlier request when the object is reused.
    request = {};
    int Stage = 1;
    if (IoStatus status = in.ReadLine(request.requestLine); !status.ok()) {
        return SocketError(Stage, status);
    }
    QByteArray rest = request.requestLine;
    request.method = TakeToken(rest);
    // A request line with no second token stops here and is reported as stage 1.
    if (request.method.isEmpty() || rest.isEmpty()) {
        return BadRequest(Stage);
    }
    request.uri = TakeToken(rest);
    Stage = 2;
    if (request.uri.isEmpty()) {
        return BadRequest(Stage);
    }
    request.protocol = TakeToken(rest);
    Stage = 3;

    // A two-token request line has no header lines.
    if (!request.protocol.isEmpty()) {
        if (!request.protocol.startsWith("HTTP/")) {
            return BadRequest(4);  // a fixed number, not the stage
        }
        for (;;) {
            QByteArray line;
            if (IoStatus status = in.ReadLine(line); !status.ok()) {
                return SocketError(Stage, status);
            }
            if (line.isEmpty()) {
                break;
            }
            if (const std::optional<int> length = ContentLengthOf(line)) {
                request.contentLength = *length;  // the last such line counts
            }
            request.headers.append(line);
        }
    }

    Stage = 4;
    // With a valid length the body is read even when it is 0 bytes; with -1 nothing is read.
    if (request.contentLength >= 0) {
        if (IoStatus status = in.ReadBytes(request.contentLength, request.body); !status.ok()) {
            return SocketError(Stage, status);
        }
        for (QByteArray& line : request.headers) {
            line.prepend("  ");
        }
    }
    return {};
}

}  // namespace rxwi
