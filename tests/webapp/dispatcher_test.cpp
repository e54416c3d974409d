/*
 * Tests the request handler that MakeRequestHandler builds from a WebAppContext by calling it the
 * way a worker does and checking everything it hands back: status, response header lines, body,
 * log kind and status text. Page entries come from a fake storage map, and the database hook
 * answers only dboTouchSession, with a null QVariant, so every route sees a request without a
 * session. Unmatched requests must yield 500 with no headers, body or status text. The tests cover
 * which method and path pairs match, missing stored entries, and the start page chosen by WebMode.
 */
#include "webapp/dispatcher.h"

#include "qt_printers.h"
#include "webapp_fakes.h"

#include <gtest/gtest.h>

namespace rxwi {
namespace {

const QByteArray kIndex("\xEF\xBB\xBF<html>photo page\r\n</html>\n");
// The explicit length of 11 keeps the leading zero bytes, where a plain C string would end;
// together with the line breaks in kIndex, these bodies check that stored bytes come back
// unchanged.
const QByteArray kIcon("\x00\x00\x01\x00icon\r\n\x1A", 11);
const QByteArray kCaCert("-----BEGIN CERTIFICATE-----\nMIIB\n");
// Header lines are compared as exact text, so the case in the expected type matters.
const QByteArray kHtmlType = "Content-type: Text/HTML";
const QByteArray kIconType = "Content-type: image/vnd.microsoft.icon";
const QByteArrayList kCertHeaders = {
    "Content-type: application/octet-stream",
    "Content-Disposition: attachment; filename=\"zeltasrv_CA.crt\""};

// Collects the handler's out parameters; kind starts as hletUnknown here, but Request sets it to
// hletInfo so a test can see whether the handler changed it.
struct Response {
    int status = 0;
    QByteArrayList headers;
    QByteArray body;
    TLogEventType kind = hletUnknown;
    QString statusText;
};

// Calls the handler as a worker does: request header lines in, response lines out.
Response Request(const TRequestEvent& handler, const QByteArray& method, const QByteArray& uri,
                 const QByteArray& body = {}) {
    DirectSyncCaller sender;
    Response r;
    // The header list goes in holding request lines and must come out holding only response lines,
    // which is why an unmatched request expects an empty list.
    r.headers = {"  Host: rxwi.lan", "  Content-Length: 0"};
    r.kind = hletInfo;
    r.status = handler(sender, method, uri, r.headers, body, r.body, r.kind, r.statusText);
    return r;
}

WebAppContext ContextWith(std::map<std::string, QByteArray> entries) {
    WebAppContext context;
    context.FindStream = StorageOf(std::move(entries));
    // The repair list asks for the session of the request; there is none.
    context.RunDbOperation = [](SyncCaller&, TDbOperation op, const QVariant&) -> QVariant {
        // Any other operation fails the test rather than just returning null.
        EXPECT_EQ(op, dboTouchSession) << "no other route here needs the database";
        return {};
    };
    return context;
}

WebAppContext FullContext() {
    return ContextWith({{"index.htm", kIndex},
                        {"favicon.ico", kIcon},
                        {"zeltasrv_CA.crt", kCaCert},
                        {"rpr_lst.htm", "<html>list</html>"},
                        {"login.htm", "<html>login</html>"}});
}

// On success the status text is the name of the stored entry that was served; on a 303 it
// describes the redirect; on a 500 it stays empty.
TEST(Dispatcher, RoutingTable) {
    const TRequestEvent handler = MakeRequestHandler(FullContext());
    const struct {
        QByteArray method;
        QByteArray uri;
        int status;
        QByteArrayList headers;
        QByteArray body;
        QString statusText;
    } cases[] = {
        {"GET", "/", 200, {kHtmlType}, kIndex, "index.htm"},
        {"POST", "/", 200, {kHtmlType}, kIndex, "index.htm"},
        {"GET", "/FAVICON.ICO", 200, {kIconType}, kIcon, "favicon.ico"},
        {"GET", "/favicon.ico", 200, {kIconType}, kIcon, "favicon.ico"},
        {"GET", "/CA.crt", 200, kCertHeaders, kCaCert, "zeltasrv_CA.crt"},
        {"POST", "/ca.crt", 200, kCertHeaders, kCaCert, "zeltasrv_CA.crt"},
        // Without a session the repair list sends the browser to "/".
        {"GET", "/rpr_lst.htm", 303, {"Location: /"}, "", "Redirect from \"rpr_lst.htm\" to \"/\""},
        {"GET", "/RPR_LST.HTM", 303, {"Location: /"}, "", "Redirect from \"rpr_lst.htm\" to \"/\""},
        // Methods are exact; nothing of the request comes back.
        {"HEAD", "/", 500, {}, "", ""},
        {"PUT", "/", 500, {}, "", ""},
        {"get", "/", 500, {}, "", ""},
        {"", "/", 500, {}, "", ""},
        // The start page is served for "/" only; paths are compared whole and undecoded.
        {"GET", "/index.htm", 500, {}, "", ""},
        {"GET", "/login.htm", 500, {}, "", ""},
        {"GET", "/?a=1", 500, {}, "", ""},
        {"GET", "/favicon.ico?v=2", 500, {}, "", ""},
        {"GET", "/%66avicon.ico", 500, {}, "", ""},
        {"GET", "/rpr_dtls.htm?RprID=5", 500, {}, "", ""},
        {"GET", "", 500, {}, "", ""},
        {"GET", "//", 500, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.method + " " + c.uri).toStdString());
        const Response r = Request(handler, c.method, c.uri);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.headers, c.headers);
        EXPECT_EQ(r.body, c.body);
        // No case, not even a 500, changes the log kind.
        EXPECT_EQ(r.kind, hletInfo);
        EXPECT_EQ(r.statusText, c.statusText);
    }
}

// Removing only the entry a route serves turns that route into a 500; even the repair list, which
// would otherwise redirect, needs its page to exist.
TEST(Dispatcher, MissingEntryLeavesItsRouteUnmatched) {
    const struct {
        const char* entry;
        QByteArray uri;
    } cases[] = {
        {"index.htm", "/"},
        {"favicon.ico", "/favicon.ico"},
        {"zeltasrv_CA.crt", "/ca.crt"},
        {"rpr_lst.htm", "/rpr_lst.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::map<std::string, QByteArray> entries = {{"index.htm", kIndex},
                                                     {"favicon.ico", kIcon},
                                                     {"zeltasrv_CA.crt", kCaCert},
                                                     {"rpr_lst.htm", "list"}};
        // Erases by key, so every case starts from the full map minus exactly one entry.
        entries.erase(c.entry);
        const Response r = Request(MakeRequestHandler(ContextWith(entries)), "GET", c.uri);
        EXPECT_EQ(r.status, 500);
        EXPECT_TRUE(r.headers.isEmpty());
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_EQ(r.statusText, "");
    }
}

TEST(Dispatcher, WebModeChoosesTheStartPage) {
    const struct {
        int webMode;
        std::map<std::string, QByteArray> entries;
        int status;
        QByteArray body;
    } cases[] = {
        {1, {{"index.htm", kIndex}, {"login.htm", "login"}}, 200, kIndex},
        // WebMode 2 serves "login.htm" only, never the photo page.
        {2, {{"index.htm", kIndex}}, 500, ""},
        // An unknown mode serves nothing for "/".
        {3, {{"index.htm", kIndex}, {"login.htm", "login"}}, 500, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.webMode);
        WebAppContext context = ContextWith(c.entries);
        // Set before MakeRequestHandler is called, so the handler is built with this mode.
        context.Options.WebMode = c.webMode;
        const Response r = Request(MakeRequestHandler(context), "GET", "/");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
    }
}

}  // namespace
}  // namespace rxwi
