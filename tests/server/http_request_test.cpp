// The HTTP/1.0 framing on byte strings: request line, header lines, Content-Length, body.
#include "server/http_request.h"
#include "server/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rxwi {
namespace {

// A source that hands out bytes in pieces of at most pieceSize, then reports what a socket
// reports when the peer has closed.
LineReader::ReadSome Bytes(const QByteArray& bytes, qsizetype pieceSize = 1 << 20) {
    // The position lives in a shared_ptr so every copy of the returned callable advances one
    // common read position.
    auto pos = std::make_shared<qsizetype>(0);
    return [bytes, pos, pieceSize](char* buffer, qsizetype size, qsizetype& received) {
        // The smallest of the requested size, the piece size and the bytes left; e.g. size 4096,
        // piece 1, 4 bytes left gives 1.
        received = std::min({size, pieceSize, bytes.size() - *pos});
        // Once all bytes are handed out, each further read fails with a closed peer's message
        // instead of blocking.
        if (received == 0) {
            return IoStatus::Failed(QStringLiteral("Connection reset by peer"));
        }
        std::copy_n(bytes.constData() + *pos, received, buffer);
        *pos += received;
        return IoStatus{};
    };
}

// The default piece of 1 MiB delivers typical inputs in a single read.
RequestFailure Read(const QByteArray& bytes, HttpRequest& request, qsizetype pieceSize = 1 << 20) {
    LineReader reader(Bytes(bytes, pieceSize));
    return ReadRequest(reader, request);
}

TEST(LineReaderTest, LinesEndOnlyAtCrLfEvenWhenSplitAcrossReads) {
    // With pieces of one byte the CR and LF arrive in separate reads, and a lone LF or CR stays
    // inside the line.
    LineReader reader(Bytes("a\nb\rc\r\n\r\nrest", 1));
    QByteArray line;
    ASSERT_TRUE(reader.ReadLine(line).ok());
    EXPECT_EQ(line, "a\nb\rc");
    ASSERT_TRUE(reader.ReadLine(line).ok());
    EXPECT_EQ(line, "");
    QByteArray bytes;
    ASSERT_TRUE(reader.ReadBytes(4, bytes).ok());
    EXPECT_EQ(bytes, "rest");
    // The reader has no bytes left, so the source's failure message comes back as the error.
    EXPECT_EQ(reader.ReadLine(line).error, "Connection reset by peer");
}

TEST(LineReaderTest, ABodyGrowsWithArrivingBytesNotWithTheAnnouncedSize) {
    LineReader reader(Bytes("abcd"));
    QByteArray body;
    // Only 4 of the announced 2147483647 bytes exist: the read fails, keeps what arrived, and the
    // capacity check shows the buffer was not reserved for the announced size.
    const IoStatus status = reader.ReadBytes(2147483647, body);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(body, "abcd");
    EXPECT_LT(body.capacity(), 1 << 20);
}

TEST(HttpRequestTest, ReadsRequestLineHeadersAndNoBodyWithoutContentLength) {
    HttpRequest request;
    ASSERT_TRUE(
        Read("GET /a?b=%20 HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\nignored", request).ok());
    EXPECT_EQ(request.requestLine, "GET /a?b=%20 HTTP/1.1");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.uri, "/a?b=%20");
    EXPECT_EQ(request.protocol, "HTTP/1.1");
    EXPECT_EQ(request.headers, QByteArrayList({"Host: x", "Accept: */*"}));
    EXPECT_EQ(request.contentLength, -1);
    EXPECT_TRUE(request.body.isEmpty());
}

TEST(HttpRequestTest, ATwoTokenRequestLineReadsNoHeaderLines) {
    HttpRequest request;
    // The lower-case method and the double blank are accepted; with no protocol token the Host
    // line is not read as a header.
    ASSERT_TRUE(Read("get  /x \r\nHost: x\r\n\r\n", request).ok());
    EXPECT_EQ(request.method, "get");
    EXPECT_EQ(request.uri, "/x");
    EXPECT_TRUE(request.protocol.isEmpty());
    EXPECT_TRUE(request.headers.isEmpty());
}

TEST(HttpRequestTest, TokensAreSplitAtBlanksAndTrimmedOfBlanksOnly) {
    struct Case {
        QByteArray rest;
        QByteArray token;
        QByteArray remainder;
    };
    // A token ends at the first space; a leading space gives an empty token, a tab is no
    // separator, and the remainder loses spaces at both ends.
    const Case cases[] = {
        {"GET / HTTP/1.0", "GET", "/ HTTP/1.0"},
        {"  GET   /  ", "", "GET   /"},
        {"GET", "GET", ""},
        {"\tGET\t /", "\tGET\t", "/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        QByteArray rest = c.rest;
        EXPECT_EQ(TakeToken(rest), c.token) << c.rest.constData();
        EXPECT_EQ(rest, c.remainder) << c.rest.constData();
    }
}

TEST(HttpRequestTest, ContentLengthLines) {
    struct Case {
        QByteArray line;
        std::optional<int> length;
    };
    // nullopt means the line is not a Content-Length header (name matched without regard to case);
    // -1 marks a malformed value: no blank after the colon, a trailing blank, non-decimal, empty
    // or beyond int range; a negative number is passed through.
    const Case cases[] = {
        {"Content-Length: 12", 12},
        {"content-length: 12", 12},
        {"CONTENT-LENGTH: 0", 0},
        {"Content-Length: -5", -5},
        {"Content-Length:12", -1},  // no blank
        {"Content-Length: 12 ", -1},
        {"Content-Length: 0x10", -1},
        {"Content-Length: ", -1},
        {"Content-Length: 2147483647", 2147483647},
        {"Content-Length: 2147483648", -1},
        {"X-Content-Length: 12", std::nullopt},
        {"Content-Type: text/plain", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentLengthOf(c.line), c.length) << c.line.constData();
    }
}

TEST(HttpRequestTest, ContentLengthDecidesBodyAndIndentation) {
    struct Case {
        QByteArray headerLines;
        int contentLength;
        QByteArray body;
        bool indented;
    };
    // Only a valid non-negative length reads exactly that many bytes of "abcdef" and indents each
    // header by two spaces; of several lines the last decides, so a later bad one leaves -1.
    const Case cases[] = {
        {"Content-Length: 3\r\n", 3, "abc", true},
        {"content-length: 3\r\n", 3, "abc", true},
        {"Content-Length: 0\r\n", 0, "", true},
        {"Content-Length:3\r\n", -1, "", false},
        {"X-Content-Length: 3\r\n", -1, "", false},
        {"Content-Length: 9\r\nContent-Length: 2\r\n", 2, "ab", true},  // the last one counts
        {"Content-Length: 3\r\nContent-Length: x\r\n", -1, "", false},
        {"Content-Length: -1\r\n", -1, "", false},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        ASSERT_TRUE(
            Read("POST / HTTP/1.0\r\nHost: h\r\n" + c.headerLines + "\r\nabcdef", request).ok())
            << c.headerLines.constData();
        EXPECT_EQ(request.contentLength, c.contentLength) << c.headerLines.constData();
        EXPECT_EQ(request.body, c.body) << c.headerLines.constData();
        EXPECT_EQ(request.headers.first(), c.indented ? "  Host: h" : "Host: h")
            << c.headerLines.constData();
        // One header per line in headerLines plus the Host line.
        EXPECT_EQ(request.headers.size(), c.headerLines.count("\r\n") + 1);
    }
}

TEST(HttpRequestTest, FailuresCarryTheirKindAndStage) {
    using K = RequestFailure::Kind;
    struct Case {
        QByteArray bytes;
        K kind;
        int stage;
    };
    // Stage 1 covers the request line and a stream ending before it; stage 3 a stream ending among
    // the headers; stage 4 a protocol other than upper-case HTTP or a body cut short.
    const Case cases[] = {
        {"\r\n", K::kBadRequest, 1},
        {"GET\r\n", K::kBadRequest, 1},
        {" /index.htm\r\n", K::kBadRequest, 1},
        {"GET / FOO/1.0\r\n\r\n", K::kBadRequest, 4},
        {"GET / http/1.0\r\n\r\n", K::kBadRequest, 4},
        {"", K::kSocketError, 1},
        {"GET / HTTP/1.0", K::kSocketError, 1},
        {"GET / HTTP/1.0\r\nHost: x\r\n", K::kSocketError, 3},
        {"POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd", K::kSocketError, 4},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        const RequestFailure failure = Read(c.bytes, request);
        EXPECT_EQ(failure.kind, c.kind) << c.bytes.constData();
        EXPECT_EQ(failure.stage, c.stage) << c.bytes.constData();
    }
}

TEST(HttpRequestTest, FailureMessages) {
    const QString label = QStringLiteral("[10.0.0.7:5123]");
    // A bad request puts "from" before the label; a socket error puts the error text right after
    // it.
    EXPECT_EQ((RequestFailure{RequestFailure::kBadRequest, 4, {}}.Message(label)),
              "(4)Bad request from [10.0.0.7:5123]");
    EXPECT_EQ(
        (RequestFailure{RequestFailure::kSocketError, 1, "Connection timed out"}.Message(label)),
        "(1)Socket error [10.0.0.7:5123]Connection timed out");
}

}  // namespace
}  // namespace rxwi
