/*
 * Answers the repair list route. It reads the SessionID cookie and passes it to dboTouchSession,
 * which runs on the GUI thread through sender. That call's result picks one of three answers:
 * render the list, log the user out, or redirect. The anonymous helper fills a complete 200 answer
 * from the stored template. Logout and a missing session both fall through to one shared 303 with
 * "Location: /". StatusText is set on every path because it becomes the request's log line.
 */
#include "webapp/repair_list_page.h"

#include "webapp/html_escape.h"
#include "webapp/page_template.h"
#include "webapp/request_fields.h"

namespace rxwi {

namespace {

void RenderRepairList(const WebAppContext& context, SyncCaller& sender, const QByteArray& page,
                      const QString& userName, TWebAnswer& answer) {
    // The rows arrive from the database operation as finished text and are inserted as given; only
    // the user name goes through HtmlEscape.
    const QString rows = context.RunDbOperation(sender, dboRepairListRows, QString()).toString();
    answer.Status = 200;
    answer.Headers = {"Content-type: Text/HTML"};
    answer.StatusText = QStringLiteral("rpr_lst.htm");
    answer.Body = RenderTemplate(page, {{"[vAppVer]", context.ProgramVersion},
                                        {"[vUserName]", HtmlEscape(userName)},
                                        {"[vRprLstTable]", rows}});
}

}  // namespace

TWebAnswer AnswerRepairList(const WebAppContext& context, SyncCaller& sender,
                            const QByteArray& page, const QByteArrayList& requestHeaders,
                            const QByteArray& requestBody) {
    TWebAnswer answer;
    const QString sid = ParseCookies(requestHeaders).Value(QStringLiteral("SessionID"));
    const QVariant user = context.RunDbOperation(sender, dboTouchSession, sid);
    // A null result means dboTouchSession found no session for sid; any other value is taken as
    // that session's user name.
    if (!user.isNull()) {
        const TNameValueList fields = ParseFormFields(requestBody);
        // The field name is matched in any letter case, but the value must be exactly "Logout". An
        // absent field gives empty text, so the list is rendered.
        if (fields.Value(QStringLiteral("btLogout")) != QLatin1String("Logout")) {
            RenderRepairList(context, sender, page, user.toString(), answer);
            return answer;
        }
        answer.StatusText = "Logout user \"" + user.toString() + "\"";
        // After logout the same 303 as for an unknown session follows, so the browser returns to
        // "/".
        context.RunDbOperation(sender, dboDeleteSession, sid);
    } else {
        answer.StatusText = QStringLiteral("Redirect from \"rpr_lst.htm\" to \"/\"");
    }
    // Shared by logout and a missing session; this replaces TWebAnswer's default Status of 500.
    answer.Status = 303;
    answer.Headers = {"Location: /"};
    return answer;
}

}  // namespace rxwi
