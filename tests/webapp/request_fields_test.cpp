#include "webapp/request_fields.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace rxwi {
namespace {

struct Field {
    QString name;
    QString value;
};

TEST(ParseFormFields, SplitsDecodesAndLooksUpByNameInAnyCase) {
    const struct {
        QByteArray body;
        std::vector<Field> lookups;
    } cases[] = {
        {"edUsr=admin&edPwd=admin&btLogin=Login",
         {{"edUsr", "admin"}, {"EDPWD", "admin"}, {"btlogin", "Login"}, {"edMissing", ""}}},
        // "&" and "=" arrive escaped inside a value and are decoded only after the split.
        {"edPwd=p%26ss%3D1&x=1", {{"edPwd", "p&ss=1"}, {"x", "1"}}},
        // "+" is a blank, "%2B" a plus; only the first "=" splits.
        {"a=1+2%2B3&b==x=", {{"a", "1 2+3"}, {"b", "=x="}}},
        // Names are decoded too.
        {"ed%55sr=u&btLogin+x=y", {{"edUsr", "u"}, {"btLogin x", "y"}}},
        // CR and LF vanish wherever they are, even inside a name or a value.
        {"ed\r\nUsr=ad\nmin\r\n", {{"edUsr", "admin"}}},
        // UTF-8 escapes become the text they encode.
        {"edUsr=%D0%98%D0%B2%D0%B0%D0%BD%D0%BE%D0%B2", {{"edUsr", "Иванов"}}},
        // The first of equal names wins; pieces without "=" name nothing.
        {"a=1&A=2&flag&&=empty", {{"a", "1"}, {"flag", ""}}},
        {"", {{"a", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const TNameValueList fields = ParseFormFields(c.body);
        for (const Field& lookup : c.lookups) {
            EXPECT_EQ(fields.Value(lookup.name), lookup.value) << lookup.name.toStdString();
        }
    }
    EXPECT_TRUE(ParseFormFields("").Entries().empty());
    EXPECT_EQ(ParseFormFields("a=1&flag&b=2").Entries().size(), 2u);
}

TEST(ParseCookies, JoinsAllCookieLinesAndTrimsEachCookie) {
    const struct {
        QByteArrayList headers;
        std::vector<Field> lookups;
    } cases[] = {
        {{"Cookie: CamIndex=1; SessionID=ABC"}, {{"SessionID", "ABC"}, {"CamIndex", "1"}}},
        // Indented lines (as the worker hands them over), any letter case in names.
        {{"  Host: rxwi.lan", "  cookie:sessionid=ABC  ", "  Content-Length: 0"},
         {{"SessionID", "ABC"}}},
        // Two Cookie lines are read as one list, in their order.
        {{"Cookie: a=1", "User-Agent: x", "COOKIE: SessionID=ABC; a=2"},
         {{"SessionID", "ABC"}, {"a", "1"}}},
        // Values are exact: no decoding, inner blanks kept, only the first "=" splits.
        {{"Cookie: SessionID=A%42C; note = a b ; v=x=y"},
         {{"SessionID", "A%42C"}, {"note ", " a b"}, {"v", "x=y"}}},
        // Lines that merely look like cookies.
        {{"Cookie2: SessionID=ABC", "X-Cookie: SessionID=ABC", "Set-Cookie: SessionID=ABC"},
         {{"SessionID", ""}}},
        // A control character after the colon is trimmed like a blank.
        {{"Cookie:\tSessionID=ABC\t"}, {{"SessionID", "ABC"}}},
        {{}, {{"SessionID", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers.join(" | ").toStdString());
        const TNameValueList cookies = ParseCookies(c.headers);
        for (const Field& lookup : c.lookups) {
            EXPECT_EQ(cookies.Value(lookup.name), lookup.value) << lookup.name.toStdString();
        }
    }
}

}  // namespace
}  // namespace rxwi
