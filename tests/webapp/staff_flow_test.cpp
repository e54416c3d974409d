// The staff pages as a browser meets them: the login page of WebMode 2, the repair list behind
// it, logout and session expiry, through the dispatcher with the shipped templates and the
// demo database.
#include "webapp/dispatcher.h"

#include "demo_database.h"
#include "qt_printers.h"
#include "webapp/frm_dm.h"
#include "webapp_fakes.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

// Start of the injected clock; tests move now_ forward to drive session expiry.
const QDateTime kStart(QDate(2024, 5, 6), QTime(10, 0));
const QByteArray kHtmlType = "Content-type: Text/HTML";
// Sent with every failed or refused login; 0 is what the session table gives when it is full,
// never a real sixteen-digit identifier.
const QByteArray kNoSessionCookie = "Set-Cookie: SessionID=0; HttpOnly; Path=/; SameSite=Lax";
// Status text for a list request without a live session, which is sent back to "/".
const QString kRedirectText = "Redirect from \"rpr_lst.htm\" to \"/\"";

// A missing template reads as empty, which the placeholder check in SetUp then rejects.
QByteArray ReadContent(const char* name) {
    QFile file(QStringLiteral(RXWI_CONTENT_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A text as a browser posts it in a form: UTF-8, blanks as "+", the rest percent-encoded.
QByteArray FormEncoded(const QString& text) {
    // Blanks are kept out of the percent-encoding and then turned into "+"; "&" and "=" are
    // encoded, so a password such as "p&ss=1" arrives as one value.
    return text.toUtf8().toPercentEncoding(" ").replace(' ', '+');
}

QByteArray LoginBody(const QString& user, const QString& password) {
    return "edUsr=" + FormEncoded(user) + "&edPwd=" + FormEncoded(password) + "&btLogin=Login";
}

struct Response {
    int status = 0;
    QByteArrayList headers;
    QByteArray body;
    TLogEventType kind = hletUnknown;
    QString statusText;
};

class StaffFlow : public testing::Test {
  protected:
    // The database is opened with default settings; WebMode 2 makes "/" serve the login page.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("rmntx.mdb");
        MakeDemoDatabase(path_, 3);
        dm_.ConnectDatabase(path_);

        context_.Options.WebMode = 2;
        context_.ProgramVersion = "2026.12.15.1";
        const QByteArray login = ReadContent("login.htm");
        const QByteArray list = ReadContent("rpr_lst.htm");
        ASSERT_TRUE(login.contains("[vErrMsg]") && list.contains("[vRprLstTable]"));
        // Only these two templates are stored, so any other page request in this fixture gets
        // status 500.
        context_.FindStream = StorageOf({{"login.htm", login}, {"rpr_lst.htm", list}});
        context_.RunDbOperation = [this](SyncCaller& sender, TDbOperation op,
                                         const QVariant& value) {
            return dm_.RunDbOperation(sender, op, value);
        };
    }

    // The request a worker hands over: its header lines indented, as they arrive.
    Response Request(const QByteArray& method, const QByteArray& uri, QByteArrayList headers,
                     const QByteArray& body = {}) {
        // r.headers serves as input and output: it goes in as the indented request lines after a
        // Host line, and after the call it holds only the response headers.
        DirectSyncCaller sender;
        Response r;
        r.headers = {"  Host: rxwi.lan"};
        for (const QByteArray& header : headers) {
            r.headers.append("  " + header);
        }
        r.kind = hletInfo;
        r.status = HandleWebRequest(context_, sender, method, uri, r.headers, body, r.body, r.kind,
                                    r.statusText);
        return r;
    }

    Response Login(const QString& user, const QString& password) {
        return Request("POST", "/", {}, LoginBody(user, password));
    }

    // The session identifier of a successful login.
    QByteArray LogIn(const QString& user, const QString& password) {
        const Response r = Login(user, password);
        // Static, so the pattern is compiled once; group 1 captures the sixteen hex digits.
        static const QRegularExpression cookie(
            "^Set-Cookie: SessionID=([0-9A-F]{16}); HttpOnly; Path=/; SameSite=Lax$");
        // The cookie must be the first response header; with no headers, value(0) is empty, the
        // match fails and an empty identifier is returned.
        const QRegularExpressionMatch match = cookie.match(QString::fromUtf8(r.headers.value(0)));
        EXPECT_TRUE(match.hasMatch()) << r.headers.join(" | ").toStdString();
        return match.captured(1).toUtf8();
    }

    Response List(const QByteArray& sid, const QByteArray& body = {}) {
        return Request("POST", "/rpr_lst.htm", {"Cookie: SessionID=" + sid}, body);
    }

    QTemporaryDir folder_;
    QString path_;
    QDateTime now_ = kStart;
    // The data module reads now_ through the lambda, so sessions are stamped and expired by the
    // test's clock.
    TDM dm_{ServerOptions{}, [this] { return now_; }};
    WebAppContext context_;
};

TEST_F(StaffFlow, LoginPageListsEnabledUsersEscaped) {
    const Response r = Request("GET", "/", {});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers, QByteArrayList{kHtmlType});
    EXPECT_EQ(r.kind, hletInfo);
    EXPECT_EQ(r.statusText, "login.htm");
    // By name as the database sorts; the disabled Петров is missing.
    EXPECT_TRUE(r.body.contains(
        "<select name=\"edUsr\" id=\"edUsr\" size=\"1\" style=\"width: 100%\">"
        "<option>&lt;Мастер &amp; Co&gt;</option><option>admin</option><option>Иванов</option>"
        "</select></td>\r\n"))
        << r.body.toStdString();
    EXPECT_TRUE(r.body.contains("<font color=\"red\"></font>"));
    // No "[v" placeholder of the template may survive rendering.
    EXPECT_FALSE(r.body.contains("[v"));
    EXPECT_FALSE(r.body.contains(QByteArray("\xEF\xBB\xBF")));

    // The login page is served for "/" only, and only in WebMode 2.
    EXPECT_EQ(Request("GET", "/login.htm", {}).status, 500);
    context_.Options.WebMode = 1;
    EXPECT_EQ(Request("GET", "/", {}).status, 500);  // no "index.htm" stored here
}

TEST_F(StaffFlow, CorrectLoginSetsTheCookieAndRedirectsToTheList) {
    const Response r = Login("Иванов", "p&ss=1");
    EXPECT_EQ(r.status, 303);
    ASSERT_EQ(r.headers.size(), 2);
    EXPECT_TRUE(QRegularExpression("^Set-Cookie: SessionID=[0-9A-F]{16}; HttpOnly; Path=/; "
                                   "SameSite=Lax$")
                    .match(QString::fromUtf8(r.headers[0]))
                    .hasMatch())
        << r.headers[0].toStdString();
    EXPECT_EQ(r.headers[1], "Location: /rpr_lst.htm");
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(r.kind, hletInfo);
    EXPECT_EQ(r.statusText, "Login user \"Иванов\"");
}

TEST_F(StaffFlow, FailedLoginShowsThePageAgainWithTheError) {
    const struct {
        QByteArray body;
        QString statusText;
    } cases[] = {
        {LoginBody("Иванов", "wrong"), "Incorrect login or password. User: \"Иванов\""},
        {LoginBody("Петров", "old"), "Incorrect login or password. User: \"Петров\""},
        {"edPwd=admin&btLogin=Login", "Incorrect login or password. User: \"\""},
        // Unescaped, the "&" and "=" of the password split it: only "p" reaches the check.
        {"edUsr=" + FormEncoded("Иванов") + "&edPwd=p&ss=1&btLogin=Login",
         "Incorrect login or password. User: \"Иванов\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const Response r = Request("POST", "/", {}, c.body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers, (QByteArrayList{kNoSessionCookie, kHtmlType}));
        EXPECT_EQ(r.kind, hletWarning);
        EXPECT_EQ(r.statusText, c.statusText);
        EXPECT_TRUE(r.body.contains("<font color=\"red\">Incorrect login or password.</font>"));
        EXPECT_TRUE(r.body.contains("<option>admin</option>"));
    }
}

TEST_F(StaffFlow, FormFieldNamesMatchInAnyCaseButTheButtonValueIsExact) {
    // Field names match in any letter case, so this login succeeds.
    const Response upper = Request("POST", "/", {}, "EDUSR=admin&EdPwd=admin&BTLOGIN=Login");
    EXPECT_EQ(upper.status, 303);
    EXPECT_EQ(upper.statusText, "Login user \"admin\"");

    // Another button value gets no answer at all.
    const Response other = Request("POST", "/", {}, "edUsr=admin&edPwd=admin&btLogin=LOGIN");
    EXPECT_EQ(other.status, 500);
    EXPECT_TRUE(other.headers.isEmpty());
    EXPECT_TRUE(other.body.isEmpty());
    EXPECT_EQ(other.kind, hletInfo);
    EXPECT_EQ(other.statusText, "");

    // Without the button the page is just shown.
    const Response none = Request("POST", "/", {}, "edUsr=admin&edPwd=admin");
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.headers, QByteArrayList{kHtmlType});
    EXPECT_EQ(none.statusText, "login.htm");
}

// The option shows "&lt;Мастер &amp; Co&gt;"; the browser posts back the name itself.
TEST_F(StaffFlow, UserWithMarkupInTheNameLogsInAndSeesItEscaped) {
    // The name goes out fully percent-encoded, not as the entities shown in the option, so the
    // form decoder restores it exactly.
    EXPECT_EQ(LoginBody("<Мастер & Co>", "m").left(24), "edUsr=%3C%D0%9C%D0%B0%D1");
    const QByteArray sid = LogIn("<Мастер & Co>", "m");
    const Response list = List(sid);
    EXPECT_EQ(list.status, 200);
    EXPECT_TRUE(
        list.body.contains("&lt;Мастер &amp; Co&gt; <button type=\"submit\" "
                           "name=\"btLogout\""))
        << list.body.toStdString();
    EXPECT_FALSE(list.body.contains("<Мастер"));
}

// With default options the data module keeps at most five sessions; the sixth login gets the
// refusal cookie, a warning and the message on the page.
TEST_F(StaffFlow, SixthLoginWithFiveLiveSessionsIsRefused) {
    QByteArrayList sids;
    for (int i = 0; i < 5; ++i) {
        sids << LogIn("admin", "admin");
    }
    const Response sixth = Login("Иванов", "p&ss=1");
    EXPECT_EQ(sixth.status, 200);
    EXPECT_EQ(sixth.headers, (QByteArrayList{kNoSessionCookie, kHtmlType}));
    EXPECT_EQ(sixth.kind, hletWarning);
    EXPECT_EQ(sixth.statusText, "Max sessions reached.");
    EXPECT_TRUE(sixth.body.contains("<font color=\"red\">Max sessions reached.</font>"));

    // A logout makes room again.
    EXPECT_EQ(List(sids[2], "btLogout=Logout").status, 303);
    EXPECT_EQ(Login("Иванов", "p&ss=1").status, 303);
}

TEST_F(StaffFlow, RepairListShowsEveryJobNewestFirst) {
    const Response r = List(LogIn("Иванов", "p&ss=1"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers, QByteArrayList{kHtmlType});
    EXPECT_EQ(r.kind, hletInfo);
    EXPECT_EQ(r.statusText, "rpr_lst.htm");

    // Collects the RprID of each link in page order, so the comparison checks the newest-first
    // order of all nine jobs.
    QStringList order;
    const QString body = QString::fromUtf8(r.body);
    auto links = QRegularExpression("rpr_dtls\\.htm\\?RprID=(\\d+)\"").globalMatch(body);
    while (links.hasNext()) {
        order << links.next().captured(1);
    }
    EXPECT_EQ(order, QStringList({"2", "5", "4", "1", "7", "8", "9", "3", "6"}));

    const QByteArray rows[] = {
        // No brand, no faults found.
        "<tr><td><a href=\"rpr_dtls.htm?RprID=2\">AB</a></td><td>Телефон</td><td></td>"
        "<td>Треснул экран</td><td></td><td>Готов</td></tr>",
        // Neither type nor brand nor status; the fault text is markup typed into the program.
        "<tr><td><a href=\"rpr_dtls.htm?RprID=3\">Z-9</a></td><td></td><td></td>"
        "<td>&lt;b&gt;жирный&lt;/b&gt; &amp; co</td><td></td><td></td></tr>",
        // A fault text with an LF comes out with CR LF.
        "<tr><td><a href=\"rpr_dtls.htm?RprID=1\">57</a></td><td>Ноутбук</td><td>Lenovo</td>"
        "<td>Не включается</td><td>Пробит конденсатор\r\nЗамена</td><td>В работе</td></tr>",
    };
    for (const QByteArray& row : rows) {
        EXPECT_TRUE(r.body.contains(row)) << row.toStdString();
    }
    EXPECT_FALSE(r.body.contains("<b>жирный"));
    EXPECT_TRUE(r.body.contains("Web интерфейс v.2026.12.15.1<br>"));
    EXPECT_TRUE(r.body.contains("Иванов <button"));
    EXPECT_FALSE(r.body.contains("[v"));
    // Every LF in the page must be part of a CR LF pair.
    EXPECT_EQ(r.body.count('\n'), r.body.count("\r\n"));
    EXPECT_TRUE(r.body.endsWith("</html>\r\n"));
}

TEST_F(StaffFlow, SessionCookieIsFoundWhereverTheBrowserPutsIt) {
    const QByteArray sid = LogIn("admin", "admin");
    // The identifier must match exactly; the lower-case case expects 200 only when lowering leaves
    // it unchanged, otherwise the redirect to "/".
    const struct {
        QByteArrayList headers;
        int status;
    } cases[] = {
        {{"Cookie: SessionID=" + sid}, 200},
        {{"Cookie: CamIndex=1; SessionID=" + sid}, 200},
        {{"Cookie: CamIndex=1", "User-Agent: test", "Cookie: SessionID=" + sid}, 200},
        {{"cookie: SESSIONID=" + sid}, 200},
        // An identifier of digits only has no lower case of its own (1 login in 2000 or so).
        {{"Cookie: SessionID=" + sid.toLower()}, sid.toLower() == sid ? 200 : 303},
        {{"Cookie: SessionID=0"}, 303},
        {{"Cookie: CamIndex=1"}, 303},
        {{}, 303},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers.join(" | ").toStdString());
        const Response r = Request("GET", "/rpr_lst.htm", c.headers);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 303) {
            EXPECT_EQ(r.headers, QByteArrayList{"Location: /"});
            EXPECT_TRUE(r.body.isEmpty());
            EXPECT_EQ(r.statusText, kRedirectText);
        }
    }
}

TEST_F(StaffFlow, LogoutEndsTheSessionAndTheListRedirects) {
    const QByteArray sid = LogIn("Иванов", "p&ss=1");
    // Another button value keeps the session and shows the list.
    EXPECT_EQ(List(sid, "btLogout=logout").status, 200);

    const Response logout = List(sid, "btLogout=Logout");
    EXPECT_EQ(logout.status, 303);
    EXPECT_EQ(logout.headers, QByteArrayList{"Location: /"});
    EXPECT_TRUE(logout.body.isEmpty());
    EXPECT_EQ(logout.kind, hletInfo);
    EXPECT_EQ(logout.statusText, "Logout user \"Иванов\"");

    // The session is gone, so the same request now meets the redirect instead of a second logout.
    const Response after = List(sid, "btLogout=Logout");
    EXPECT_EQ(after.status, 303);
    EXPECT_EQ(after.statusText, kRedirectText);
}

// A session idle for two minutes is gone after the next pass; one used every minute stays.
TEST_F(StaffFlow, IdleSessionsExpireAfterTwoMinutes) {
    const QByteArray used = LogIn("admin", "admin");
    const QByteArray idle = LogIn("Иванов", "p&ss=1");
    // used is requested every minute, so its idle time never exceeds 60 s; idle is never touched
    // and is removed by the pass at minute 2, when it has been idle for 120 s.
    for (int minute = 1; minute <= 3; ++minute) {
        now_ = kStart.addSecs(60 * minute);
        dm_.tmrChkExpSesionsTimer();
        EXPECT_EQ(List(used).status, 200) << minute;
    }
    EXPECT_EQ(List(idle).status, 303);

    // used was last touched at 180 s; at 299 s it has idled 119 s, under the two minutes, so it
    // survives this pass.
    now_ = now_.addSecs(119);
    dm_.tmrChkExpSesionsTimer();
    EXPECT_EQ(List(used).status, 200);
}

TEST_F(StaffFlow, SessionSurvivesAServerStopAndStart) {
    const QByteArray sid = LogIn("admin", "admin");
    dm_.StartSessionTimer(60000);
    // Stop, as the server does it: timer off, database closed.
    dm_.StopSessionTimer();
    dm_.CloseDatabase();
    now_ = kStart.addSecs(90);
    dm_.ConnectDatabase(path_);
    dm_.StartSessionTimer(60000);
    dm_.tmrChkExpSesionsTimer();

    const Response r = List(sid);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("admin <button"));
}

}  // namespace
}  // namespace rxwi
