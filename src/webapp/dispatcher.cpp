#include "webapp/dispatcher.h"

#include "webapp/photo_page.h"
#include "webapp/web_answer.h"

#include <stdexcept>
#include <utility>

namespace rxwi {

namespace {

// A stored entry sent unchanged with the given header lines; no answer when it is missing.
TWebAnswer ServeStoredEntry(const WebAppContext& context, const char* entry,
                            QByteArrayList headers) {
    TWebAnswer answer;
    QByteArray content;
    if (!context.FindStream(entry, content)) {
        return answer;
    }
    answer.Status = 200;
    answer.Headers = std::move(headers);
    answer.Body = std::move(content);
    answer.StatusText = QString::fromLatin1(entry);
    return answer;
}

// "/": the photo page (WebMode 1) or the login page (WebMode 2).
TWebAnswer ServeStartPage(const WebAppContext& context, SyncCaller& sender,
                          const QByteArray& requestBody) {
    QByteArray page;
    if (!context.FindStream(context.StartPage.toStdString(), page)) {
        return {};
    }
    if (context.WebMode == 1) {
        return AnswerPhotoPage(context, sender, page, requestBody);
    }
    // The login page and its sessions (WebMode 2) come with the staff login.
    throw std::logic_error("The login page (WebMode 2) is not implemented");
}

// The repair list is shown to staff with a live session only; everyone else is sent to "/".
// No session can be opened yet (that comes with the staff login), so every request for the
// list is redirected.
TWebAnswer ServeRepairList(const WebAppContext& context) {
    TWebAnswer answer;
    QByteArray page;
    if (!context.FindStream("rpr_lst.htm", page)) {
        return answer;
    }
    answer.Status = 303;
    answer.Headers = {"Location: /"};
    answer.StatusText = QStringLiteral("Redirect from \"rpr_lst.htm\" to \"/\"");
    return answer;
}

// The routing table. The path is compared whole: a query part makes it match nothing.
TWebAnswer Route(const WebAppContext& context, SyncCaller& sender, const QByteArray& path,
                 const QByteArray& requestBody) {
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
        return ServeRepairList(context);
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
    headers.clear();
    if (method != "GET" && method != "POST") {
        return 500;
    }
    // ASCII-only lower case; no percent-decoding, the query part stays.
    const QByteArray path = uri.toLower();
    outBody.clear();
    TWebAnswer answer = Route(context, sender, path, inBody);
    headers = std::move(answer.Headers);
    outBody = std::move(answer.Body);
    kind = answer.Kind;
    statusText = std::move(answer.StatusText);
    return answer.Status;
}

TRequestEvent MakeRequestHandler(WebAppContext context) {
    return [context = std::move(context)](SyncCaller& sender, const QByteArray& method,
                                          const QByteArray& uri, QByteArrayList& headers,
                                          const QByteArray& inBody, QByteArray& outBody,
                                          TLogEventType& kind, QString& statusText) {
        return HandleWebRequest(context, sender, method, uri, headers, inBody, outBody, kind,
                                statusText);
    };
}

}  // namespace rxwi
