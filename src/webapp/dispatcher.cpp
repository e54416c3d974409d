/*
 * Turns one web request into a response. HandleWebRequest moves the request's headers aside and
 * lower-cases the URI, and Route then matches the result to a stored entry or a page builder. The
 * TWebAnswer that comes back is copied into the caller's out parameters. Stored entries come
 * through context.FindStream; the start page and the repair list are stored templates handed to
 * their builders with the request body. MakeRequestHandler binds one context into the callback
 * form the server calls.
 */
#include "webapp/dispatcher.h"

#include "webapp/login_page.h"
#include "webapp/photo_page.h"
#include "webapp/repair_list_page.h"
#include "webapp/web_answer.h"

#include <utility>

namespace rxwi {

namespace {

// A stored entry sent unchanged with the given header lines; no answer when it is missing.
TWebAnswer ServeStoredEntry(const WebAppContext& context, const char* entry,
                            QByteArrayList headers) {
    TWebAnswer answer;
    QByteArray content;
    // A missing entry returns the default-constructed answer unchanged.
    if (!context.FindStream(entry, content)) {
        return answer;
    }
    answer.Status = 200;
    answer.Headers = std::move(headers);
    answer.Body = std::move(content);
    // The status text names the entry that was served.
    answer.StatusText = QString::fromLatin1(entry);
    return answer;
}

// "/": the photo page (WebMode 1) or the login page (WebMode 2).
TWebAnswer ServeStartPage(const WebAppContext& context, SyncCaller& sender,
                          const QByteArray& requestBody) {
    QByteArray page;
    // The start page's entry name comes from the options, and WebMode decides only which builder
    // fills it in; a mode other than 1 or 2 gets the default answer.
    if (!context.FindStream(context.Options.StartPage().toStdString(), page)) {
        return {};
    }
    switch (context.Options.WebMode) {
        case 1:
            return AnswerPhotoPage(context, sender, page, requestBody);
        case 2:
            return AnswerLoginPage(context, sender, page, requestBody);
        default:
            return {};
    }
}

TWebAnswer ServeRepairList(const WebAppContext& context, SyncCaller& sender,
                           const QByteArrayList& requestHeaders, const QByteArray& requestBody) {
    QByteArray page;
    if (!context.FindStream("rpr_lst.htm", page)) {
        return {};
    }
    return AnswerRepairList(context, sender, page, requestHeaders, requestBody);
}

// The routing table. The path is compared whole: a query part makes it match nothing.
TWebAnswer Route(const WebAppContext& context, SyncCaller& sender, const QByteArray& path,
                 const QByteArrayList& requestHeaders, const QByteArray& requestBody) {
    // Matched after the lower-casing in HandleWebRequest, so "/FavIcon.ico" reaches the icon
    // entry.
    if (path == "/") {
        return ServeStartPage(context, sender, requestBody);
    }
    if (path == "/favicon.ico") {
        return ServeStoredEntry(context, "favicon.ico", {"Content-type: image/vnd.microsoft.icon"});
    }
    if (path == "/ca.crt") {
        return ServeStoredEntry(context, "zeltasrv_CA.crt",
                                {"Content-type: application/octet-stream",
                                 "Content-Disposition: attachment; filename=\"zeltasrv_CA.crt\""});
    }
    if (path == "/rpr_lst.htm") {
        return ServeRepairList(context, sender, requestHeaders, requestBody);
    }
    return {};
}

}  // namespace

int HandleWebRequest(const WebAppContext& context, SyncCaller& sender, const QByteArray& method,
                     const QByteArray& uri, QByteArrayList& headers, const QByteArray& inBody,
                     QByteArray& outBody, TLogEventType& kind, QString& statusText) {
    kind = hletInfo;
    statusText.clear();
    // From here on headers holds the response's lines; none of the request's goes back.
    const QByteArrayList requestHeaders = std::exchange(headers, {});
    // Any other method gets 500, with the response headers already empty.
    if (method != "GET" && method != "POST") {
        return 500;
    }
    // ASCII-only lower case; no percent-decoding, the query part stays.
    const QByteArray path = uri.toLower();
    outBody.clear();
    // Route sees the request headers through the saved copy, since headers is now empty.
    TWebAnswer answer = Route(context, sender, path, requestHeaders, inBody);
    headers = std::move(answer.Headers);
    outBody = std::move(answer.Body);
    kind = answer.Kind;
    statusText = std::move(answer.StatusText);
    return answer.Status;
}

TRequestEvent MakeRequestHandler(WebAppContext context) {
    // The context is moved into the closure once, and every call reads that copy.
    return [context = std::move(context)](SyncCaller& sender, const QByteArray& method,
                                          const QByteArray& uri, QByteArrayList& headers,
                                          const QByteArray& inBody, QByteArray& outBody,
                                          TLogEventType& kind, QString& statusText) {
        return HandleWebRequest(context, sender, method, uri, headers, inBody, outBody, kind,
                                statusText);
    };
}

}  // namespace rxwi
