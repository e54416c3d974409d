/*
 * Serves the login route. Without a btLogin field it renders the template with the user list. With
 * btLogin=Login it authenticates edUsr and edPwd, then creates a session, both through database
 * operations passed to RunDbOperation with sender. On success it redirects with the session
 * cookie. On failure it renders the page again with an error text and the cookie "0".
 */
#include "webapp/login_page.h"

#include "server/r_str.h"
#include "webapp/page_template.h"
#include "webapp/request_fields.h"

#include <QStringList>

namespace rxwi {

namespace {

QByteArray SessionCookie(const QString& sid) {
    // Path=/ sends the cookie with every page of the site, and HttpOnly keeps it away from page
    // scripts.
    return "Set-Cookie: SessionID=" + sid.toUtf8() + "; HttpOnly; Path=/; SameSite=Lax";
}

// The login page with its user list and errorText, after the header lines already in answer.
void RenderLoginPage(const WebAppContext& context, SyncCaller& sender, const QByteArray& page,
                     const QString& errorText, TWebAnswer& answer) {
    const QString options =
        context.RunDbOperation(sender, dboUserListOptions, QString()).toString();
    answer.Status = 200;
    answer.Headers.append("Content-type: Text/HTML");
    answer.Body =
        RenderTemplate(page, {{"<option>[vUserList]</option>", options}, {"[vErrMsg]", errorText}});
}

}  // namespace

TWebAnswer AnswerLoginPage(const WebAppContext& context, SyncCaller& sender, const QByteArray& page,
                           const QByteArray& requestBody) {
    TWebAnswer answer;
    const TNameValueList fields = ParseFormFields(requestBody);
    const QString button = fields.Value(QStringLiteral("btLogin"));
    // An absent field and an empty value both count as a plain request for the page.
    if (button.isEmpty()) {
        answer.StatusText = QStringLiteral("login.htm");
        RenderLoginPage(context, sender, page, {}, answer);
        return answer;
    }
    if (button != QLatin1String("Login")) {
        // The answer is returned as constructed, with no status or body set.
        return answer;
    }

    const QString user = fields.Value(QStringLiteral("edUsr"));
    const QString password = fields.Value(QStringLiteral("edPwd"));
    const bool passed =
        context.RunDbOperation(sender, dboAuthenticate, QStringList{user, password}).toBool();
    if (!passed) {
        const QString errorText = RStr(rs009);
        // Setting SessionID to "0" replaces any session cookie the browser holds for this path.
        answer.Headers.append(SessionCookie(QStringLiteral("0")));
        answer.Kind = hletWarning;
        answer.StatusText = errorText + " User: \"" + user + "\"";
        RenderLoginPage(context, sender, page, errorText, answer);
        return answer;
    }
    const QString sid = context.RunDbOperation(sender, dboCreateSession, user).toString();
    // dboCreateSession answers "0" when no session could be opened.
    if (sid == QLatin1String("0")) {
        const QString errorText = RStr(rs010);
        answer.Headers.append(SessionCookie(sid));
        answer.Kind = hletWarning;
        answer.StatusText = errorText;
        RenderLoginPage(context, sender, page, errorText, answer);
        return answer;
    }
    answer.Status = 303;
    // Headers are replaced, not appended, so only the cookie and the redirect target are sent.
    answer.Headers = {SessionCookie(sid), "Location: /rpr_lst.htm"};
    answer.StatusText = "Login user \"" + user + "\"";
    return answer;
}

}  // namespace rxwi
