// The connection worker over loopback: responses byte for byte, framing failures with their
// stages, the handshake, the traffic dump.
#include "server/http_date.h"
#include "server/https_thr.h"
#include "server/traffic_dump.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

namespace rxwi {
namespace {

using test::Exchange;
using test::LogRecorder;
using test::RunWhileServing;
using test::TestClient;
using test::TestServer;

// What the handler was called with.
struct Seen {
    // Counts handler invocations. The framing-failure cases check that it stays 0, which proves
    // the worker never reached the handler.
    int calls = 0;
    QByteArray method;
    QByteArray uri;
    QByteArrayList headers;
    QByteArray body;
};

// A handler that records its request and answers with one header line, "hello" and 200.
TRequestEvent Recording(Seen& seen) {
    // Captures seen by reference, so every Seen must outlive the TestServer that holds this
    // handler. Each test declares it before the server.
    return [&seen](SyncCaller&, const QByteArray& method, const QByteArray& uri,
                   QByteArrayList& headers, const QByteArray& inBody, QByteArray& outBody,
                   TLogEventType&, QString& statusText) {
        ++seen.calls;
        seen.method = method;
        seen.uri = uri;
        seen.headers = headers;
        seen.body = inBody;
        // The same list carries the request headers in and the response headers out, so
        // seen.headers must be copied before this assignment overwrites it.
        headers = {"X-Handler: yes"};
        outBody = "hello";
        statusText = "Served";
        return 200;
    };
}

// Anchors the pattern at both ends, so a match means the whole text fits, not just a substring of
// it.
QRegularExpression Exactly(const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// Regex fragment for the connection label that starts the worker's log lines. It is the loopback
// address and any client port in brackets, with the dots and brackets escaped.
constexpr char kLabel[] = R"(\[127\.0\.0\.1:\d+\])";

// The parameter is true for a TLS connection and false for plain TCP.
class WorkerModeTest : public testing::TestWithParam<bool> {};

TEST_P(WorkerModeTest, SendsStatusHandlerLinesFixedLinesEmptyLineBodyThenCloses) {
    const bool https = GetParam();
    LogRecorder log;
    Seen seen;
    TestServer server({.https = https, .handler = Recording(seen)}, log);
    QByteArray answer;
    quint16 clientPort = 0;
    // answer and clientPort are captured by reference, so the checks below read what the client
    // did inside the serving run.
    RunWhileServing([&] {
        TestClient client(server.Port(), https);
        ASSERT_TRUE(client.Connected());
        clientPort = client.LocalPort();
        client.Send("GET / HTTP/1.1\r\nHost: a\r\nAccept: b\r\n\r\n");
        answer = client.ReadAll();
    });

    // HTTP/1.0 with a bare status code and no reason phrase. Handler lines come first, then the
    // fixed Server, Content-length (5 for "hello"), Connection and Date lines. The Date pattern
    // allows a one- or two-digit day with no leading zero.
    EXPECT_TRUE(Exactly("HTTP/1.0 200\r\n"
                        "X-Handler: yes\r\n"
                        "Server: Remontix web interface HTTP\\(S\\) server\r\n"
                        "Content-length: 5\r\n"
                        "Connection: close\r\n"
                        "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [1-9]\\d? "
                        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                        "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n"
                        "\r\n"
                        "hello")
                    .match(QString::fromLatin1(answer))
                    .hasMatch())
        << answer.constData();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.uri, "/");
    // Header lines arrive without their CRLF, in order. The request line and the empty terminating
    // line are not part of the list.
    EXPECT_EQ(seen.headers, QByteArrayList({"Host: a", "Accept: b"}));
    EXPECT_TRUE(seen.body.isEmpty());
    ASSERT_TRUE(log.WaitForCount(1));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].kind, hletInfo);
    // Exact equality shows the summary is the label, one space, then the handler's statusText,
    // with no details attached.
    EXPECT_EQ(log.Entries()[0].message, QString("[127.0.0.1:%1] Served").arg(clientPort));
    EXPECT_FALSE(log.Entries()[0].details.has_value());
}

// Names the two instantiations Https and Http instead of 1 and 0.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, WorkerModeTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST(WorkerTest, TwoTokenRequestGetsStatusLineAndBodyOnly) {
    LogRecorder log;
    Seen seen;
    TestServer server({.handler = Recording(seen)}, log);
    // A request line of only two tokens gets just the status line and the body. The lines after it
    // are never parsed as headers, which is why the handler sees an empty list.
    EXPECT_EQ(Exchange(server.Port(), false, "GET /x\r\nHost: not read\r\n\r\n"),
              "HTTP/1.0 200\r\nhello");
    EXPECT_EQ(seen.uri, "/x");
    EXPECT_TRUE(seen.headers.isEmpty());
}

TEST(WorkerTest, HeadersAreIndentedOnlyWhenAContentLengthWasGiven) {
    struct Case {
        QByteArray request;
        QByteArrayList headers;
        QByteArray body;
    };
    // With "Content-Length: 0", each header reaches the handler with two leading spaces.
    // "Content-Length:3" with no space is not recognized, so nothing is indented and "abc" is not
    // read as body. The lower-case name is recognized, and exactly 3 of the 6 bytes sent become
    // the body.
    const Case cases[] = {
        {"POST / HTTP/1.0\r\nContent-Length: 0\r\nHost: h\r\n\r\n",
         {"  Content-Length: 0", "  Host: h"},
         ""},
        {"POST / HTTP/1.0\r\nContent-Length:3\r\n\r\nabc", {"Content-Length:3"}, ""},
        {"POST / HTTP/1.0\r\ncontent-length: 3\r\n\r\nabcdef", {"  content-length: 3"}, "abc"},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        Seen seen;
        TestServer server({.handler = Recording(seen)}, log);
        EXPECT_TRUE(Exchange(server.Port(), false, c.request).endsWith("hello"));
        EXPECT_EQ(seen.headers, c.headers) << c.request.constData();
        EXPECT_EQ(seen.body, c.body) << c.request.constData();
    }
}

TEST(WorkerTest, FramingFailuresAreLoggedWithTheirStageAndNothingIsSent) {
    struct Case {
        QByteArray bytes;
        bool endInput;  // half-close after sending; otherwise stay silent
        QString message;
    };
    const QString label = kLabel;
    // The number in parentheses is the stage the worker had reached. A wrong protocol token fails
    // at 4, and a line with fewer than two tokens or an empty line fails at 1. Silence times out
    // at 1, an unfinished header block at 3, and a short body at 4. After a half-close, a short
    // body is reported as reset by peer, even when the declared length is 2147483647.
    const Case cases[] = {
        {"GET / FOO/1.0\r\n\r\n", false, R"(\(4\)Bad request from )" + label},
        {"GET\r\n", false, R"(\(1\)Bad request from )" + label},
        {"\r\n", false, R"(\(1\)Bad request from )" + label},
        {"", false, R"(\(1\)Socket error )" + label + "Connection timed out"},
        {"GET / HTTP/1.0\r\nHost: x\r\n", false,
         R"(\(3\)Socket error )" + label + "Connection timed out"},
        {"POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd", false,
         R"(\(4\)Socket error )" + label + "Connection timed out"},
        {"POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd", true,
         R"(\(4\)Socket error )" + label + "Connection reset by peer"},
        {"POST / HTTP/1.0\r\nContent-Length: 2147483647\r\n\r\nabcd", true,
         R"(\(4\)Socket error )" + label + "Connection reset by peer"},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        Seen seen;
        // A 200 ms receive time-out keeps the silent cases short.
        TestServer server({.receiveTimeoutMs = 200, .handler = Recording(seen)}, log);
        QByteArray answer;
        RunWhileServing([&] {
            TestClient client(server.Port(), false);
            client.Send(c.bytes);
            if (c.endInput) {
                // Closes only the client's sending side, so the server meets end of input instead
                // of waiting out the time-out.
                client.ShutdownSend();
            }
            answer = client.ReadAll();
        });
        ASSERT_TRUE(log.WaitForCount(1)) << c.bytes.constData();
        EXPECT_EQ(log.Entries()[0].kind, hletError);
        EXPECT_TRUE(Exactly(c.message).match(log.Entries()[0].message).hasMatch())
            << log.Entries()[0].message.toStdString();
        // For every framing failure no byte is sent back and the handler is never called.
        EXPECT_TRUE(answer.isEmpty()) << c.bytes.constData();
        EXPECT_EQ(seen.calls, 0);
    }
}

TEST(WorkerTest, WithoutAHandlerAnswers500WithTheErrorPageAndNoRequestLines) {
    LogRecorder log;
    TestServer server({}, log);
    const QByteArray answer = Exchange(
        server.Port(), false, "GET / HTTP/1.0\r\nCookie: a=b\r\nContent-Length: 0\r\n\r\n");
    // The page is checked by its fixed start and end, and its size must equal the Content-length
    // the 500 response announces.
    const QByteArray page = ErrorPage();
    EXPECT_TRUE(page.startsWith("\xEF\xBB\xBF<html><head><title>Remontix Web interface</title>"));
    EXPECT_TRUE(page.endsWith("<body>ERROR!</body></html>\r\n"));
    EXPECT_TRUE(
        answer.startsWith("HTTP/1.0 500\r\nServer: Remontix web interface HTTP(S) server\r\n"
                          "Content-length: " +
                          QByteArray::number(page.size()) + "\r\n"))
        << answer.constData();
    EXPECT_TRUE(answer.endsWith("\r\n\r\n" + page));
    // Request headers are not copied into the error response.
    EXPECT_FALSE(answer.contains("Cookie"));
}

TEST(WorkerTest, HandlerKindAndTextMakeTheSummaryLineAndAnEmptyBodyIsAnnounced) {
    LogRecorder log;
    TestServer server(
        {.handler =
             [](SyncCaller&, const QByteArray&, const QByteArray&, QByteArrayList& headers,
                const QByteArray&, QByteArray&, TLogEventType& kind, QString& statusText) {
                 // Clearing the list leaves only the fixed lines in the response. The empty body
                 // is still announced as length 0.
                 headers.clear();
                 kind = hletWarning;
                 statusText = "Incorrect login or password.";
                 return 200;
             }},
        log);
    const QByteArray answer = Exchange(server.Port(), false, "POST / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(answer.contains("\r\nContent-length: 0\r\n"));
    EXPECT_TRUE(answer.endsWith("\r\n\r\n"));
    ASSERT_TRUE(log.WaitForCount(1));
    EXPECT_EQ(log.Entries()[0].kind, hletWarning);
    // The log kind is the one the handler chose, and the text follows the label after one space.
    EXPECT_TRUE(Exactly(QString(kLabel) + " Incorrect login or password\\.")
                    .match(log.Entries()[0].message)
                    .hasMatch());
}

TEST(WorkerTest, AHandlerErrorIsLoggedAndNothingIsSent) {
    LogRecorder log;
    TestServer server(
        {.handler = [](SyncCaller& sender, const QByteArray&, const QByteArray&, QByteArrayList&,
                       const QByteArray&, QByteArray&, TLogEventType&, QString&) -> int {
            // The exception thrown inside SyncCall becomes an error log entry whose message is the
            // exception text alone, without the label, and no response is written.
            sender.SyncCall([] { throw std::runtime_error("Database is closed"); });
            return 200;
        }},
        log);
    EXPECT_EQ(Exchange(server.Port(), false, "GET / HTTP/1.0\r\n\r\n"), "");
    ASSERT_TRUE(log.WaitForCount(1));
    EXPECT_EQ(log.Entries()[0].kind, hletError);
    EXPECT_EQ(log.Entries()[0].message, "Database is closed");
}

TEST(WorkerTest, FailedHandshakesAreLoggedAsWarnings) {
    QTemporaryDir noLibraries;
    // Built on an empty temporary folder, so no TLS library can be loaded from it.
    const TlsLibrary placeholder(noLibraries.path());
    struct Case {
        const TlsLibrary* tls;
        QByteArray bytes;
        QString reason;
        QByteArray key = test::TestKey();
    };
    // Plain HTTP on the TLS port gives an SSL routines error. Silence hits the handshake time
    // limit. An unloaded library and a key that fails to parse each give their own reason.
    const Case cases[] = {
        {&test::ProgramTls(), "GET / HTTP/1.0\r\n\r\n", "error:[0-9A-F]+:SSL routines:.*"},
        {&test::ProgramTls(), "", "Connection timed out"},  // the handshake's own time limit
        {&placeholder, "", "TLS library not loaded"},
        // The key is parsed once per start; every connection still reports why it cannot be.
        {&test::ProgramTls(), "", "error:[0-9A-F]+:.*", "not a DER key"},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        TestServer server(
            {.https = true, .receiveTimeoutMs = 200, .tls = c.tls, .privateKey = c.key}, log);
        // Two connections per case show that a failed handshake leaves the listener running and
        // that each connection logs its own warning, in order.
        for (int connection = 1; connection <= 2; ++connection) {
            EXPECT_EQ(Exchange(server.Port(), false, c.bytes), "");
            ASSERT_TRUE(log.WaitForCount(connection));
            const test::LogEntry entry = log.Entries()[connection - 1];
            EXPECT_EQ(entry.kind, hletWarning);
            EXPECT_TRUE(Exactly("Error while accepting SSL connection from " + QString(kLabel) +
                                ": " + c.reason)
                            .match(entry.message)
                            .hasMatch())
                << entry.message.toStdString();
        }
    }
}

class DumpTest : public testing::TestWithParam<int> {};

TEST_P(DumpTest, DumpsRequestAndResponseWithSecretsMasked) {
    const int level = GetParam();
    // Applies this case's dump level (0 to 3) for the test through the guard.
    test::DumpLevelGuard guard(static_cast<std::uint8_t>(level));
    LogRecorder log;
    TestServer server(
        {.handler =
             [](SyncCaller&, const QByteArray&, const QByteArray&, QByteArrayList& headers,
                const QByteArray&, QByteArray& outBody, TLogEventType&, QString& statusText) {
                 headers = {"Set-Cookie: SessionID=FEDCBA9876543210; HttpOnly"};
                 outBody = "ok";
                 statusText = "Login user \"Ivan\"";
                 return 303;
             }},
        log);
    // 37 bytes: "edUsr=Ivan" (10), "&edPwd=s3cret" (13), "&btLogin=Login" (14). This is the number
    // the Content-Length header and the dump lines must show.
    const QByteArray body = "edUsr=Ivan&edPwd=s3cret&btLogin=Login";
    Exchange(server.Port(), false,
             "POST / HTTP/1.0\r\nCookie: SessionID=0123456789ABCDEF\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Level 0 logs only the summary. Any higher level logs the accepted connection, the request
    // dump and the response dump, and the summary is folded into the response entry, so there are
    // 3 entries.
    const size_t expected = level == 0 ? 1 : 3;
    ASSERT_TRUE(log.WaitForCount(expected));
    ASSERT_EQ(log.Entries().size(), expected);
    for (const test::LogEntry& entry : log.Entries()) {
        // The secrets may appear neither in the message nor in any details line.
        const QString all = entry.message + (entry.details ? entry.details->join("|") : "");
        EXPECT_FALSE(all.contains("s3cret") || all.contains("0123456789ABCDEF") ||
                     all.contains("FEDCBA9876543210"))
            << all.toStdString();
    }
    if (level == 0) {
        EXPECT_TRUE(Exactly(QString(kLabel) + " Login user \"Ivan\"")
                        .match(log.Entries()[0].message)
                        .hasMatch());
        return;
    }

    const test::LogEntry& accepted = log.Entries()[0];
    EXPECT_EQ(accepted.kind, hletInfo);
    EXPECT_TRUE(
        Exactly("Accepted connection from " + QString(kLabel)).match(accepted.message).hasMatch());

    const test::LogEntry& request = log.Entries()[1];
    EXPECT_EQ(request.kind, hletReceiveData);
    // The request line and each header are indented by two spaces and the Cookie value is replaced
    // by "***". The body is not in the message.
    EXPECT_TRUE(Exactly(QString(kLabel) +
                        "\r\n  POST / HTTP/1.0\r\n  Cookie: \\*\\*\\*\r\n  Content-Length: 37\r\n")
                    .match(request.message)
                    .hasMatch())
        << request.message.toStdString();

    const test::LogEntry& response = log.Entries()[2];
    EXPECT_EQ(response.kind, hletSendData);
    // The statusText in square brackets closes the response dump in place of a separate summary
    // line.
    EXPECT_TRUE(Exactly(QString(kLabel) +
                        "\r\n  HTTP/1\\.0 303\r\n  Set-Cookie: \\*\\*\\*\r\n"
                        "  Server: Remontix web interface HTTP\\(S\\) server\r\n"
                        "  Content-length: 2\r\n  Connection: close\r\n  Date: [^\r]+\r\n"
                        "  \\[Login user \"Ivan\"\\]\r\n")
                    .match(response.message)
                    .hasMatch())
        << response.message.toStdString();

    // Level 1 gives only byte counts, and level 2 gives the text with the edPwd value masked.
    // Level 3 gives empty lists, but the details are still present.
    const std::map<int, std::pair<QStringList, QStringList>> bodyLines = {
        {1, {{"...37 bytes text data"}, {"...2 bytes text data"}}},
        {2,
         {{"37 bytes text data:", "edUsr=Ivan&edPwd=***&btLogin=Login"},
          {"2 bytes text data:", "ok"}}},
        {3, {{}, {}}},
    };
    ASSERT_TRUE(request.details && response.details);
    EXPECT_EQ(*request.details, bodyLines.at(level).first);
    EXPECT_EQ(*response.details, bodyLines.at(level).second);
}

INSTANTIATE_TEST_SUITE_P(Levels, DumpTest, testing::Values(0, 1, 2, 3));

TEST(DumpRequestWithoutContentLengthTest, ShowsOnlyTheLabelAndRequestLine) {
    test::DumpLevelGuard guard(2);
    LogRecorder log;
    Seen seen;
    TestServer server({.handler = Recording(seen)}, log);
    Exchange(server.Port(), false, "GET /a HTTP/1.0\r\nCookie: SessionID=1\r\n\r\n");
    ASSERT_TRUE(log.WaitForCount(3));
    // Without a Content-Length, the level-2 dump leaves out the header lines entirely rather than
    // masking them, and it carries no details at all.
    EXPECT_TRUE(Exactly(QString(kLabel) + "\r\n  GET /a HTTP/1\\.0")
                    .match(log.Entries()[1].message)
                    .hasMatch());
    EXPECT_FALSE(log.Entries()[1].details.has_value());
}

TEST(HttpDateTest, EnglishNamesDayWithoutZeroAndNumericOffset) {
    struct Case {
        QDateTime time;
        QByteArray text;
    };
    // Offsets are in seconds east of UTC: 7 * 3600 prints +0700, and -(3 * 3600 + 30 * 60) =
    // -12600 prints -0330. Days 3 and 6 print without a leading zero.
    const Case cases[] = {
        {QDateTime(QDate(2023, 10, 18), QTime(10, 26, 5), QTimeZone(7 * 3600)),
         "Wed, 18 Oct 2023 10:26:05 +0700"},
        {QDateTime(QDate(2024, 3, 3), QTime(0, 0, 9), QTimeZone(0)),
         "Sun, 3 Mar 2024 00:00:09 +0000"},
        {QDateTime(QDate(2025, 1, 6), QTime(23, 59, 59), QTimeZone(-(3 * 3600 + 30 * 60))),
         "Mon, 6 Jan 2025 23:59:59 -0330"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpDate(c.time), c.text);
    }
}

}  // namespace
}  // namespace rxwi

namespace rxwi {
namespace {

// A client that stops reading does not hold its worker for ever: the body's send gives up
// after the receive time-out and the worker ends with its summary line.
TEST_P(WorkerModeTest, APeerThatStopsReadingReleasesTheWorker) {
    const bool https = GetParam();
    LogRecorder log;
    const TRequestEvent bigAnswer = [](SyncCaller&, const QByteArray&, const QByteArray&,
                                       QByteArrayList& headers, const QByteArray&,
                                       QByteArray& outBody, TLogEventType&, QString& statusText) {
        headers.clear();
        outBody = QByteArray(64 * 1024 * 1024, 'x');  // far more than the socket buffers hold
        statusText = "Big";
        return 200;
    };
    TestServer server({.https = https, .handler = bigAnswer}, log);
    // The client never reads, so the server's send blocks once the socket buffers are full.
    TestClient client(server.Port(), https);
    ASSERT_TRUE(client.Connected());
    client.Send("GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(log.WaitForCount(1)) << "the worker is still sending";
    // value(0) yields an empty string when no entry arrived, so a missing line fails the check
    // instead of indexing out of range.
    EXPECT_TRUE(log.Messages().value(0).endsWith(" Big"));
}

}  // namespace
}  // namespace rxwi
