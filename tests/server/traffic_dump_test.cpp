// The dump lines of bodies, the dump messages and the masks for secrets.
#include "server/traffic_dump.h"

#include <gtest/gtest.h>

namespace rxwi {
namespace {

// Byte i holds i, so the data starts with a zero byte and never counts as text.
QByteArray Binary(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i);
    }
    return bytes;
}

// Text means non-empty with no zero byte anywhere; bytes above 0x7F are allowed.
TEST(TrafficDumpTest, TextIsNonEmptyWithoutZeroBytes) {
    EXPECT_TRUE(IsTextData("abc"));
    EXPECT_TRUE(IsTextData("\xFF\x01"));
    EXPECT_FALSE(IsTextData(""));
    EXPECT_FALSE(IsTextData(QByteArray("ab\0cd", 5)));
    EXPECT_FALSE(IsTextData(QByteArray("abcd\0", 5)));
}

TEST(TrafficDumpTest, HexDumpWritesThirtyBytesPerLine) {
    QStringList lines{"stale"};
    // The list is replaced, not appended to, and each byte becomes two upper-case hex digits.
    HexDump(QByteArray("\x00\x1F\x80", 3), lines);
    EXPECT_EQ(lines, QStringList{"001F80"});

    // 45 bytes give one full line of 30 bytes (60 digits) and one of 15 (30 digits), which starts
    // at byte 30, 0x1E.
    HexDump(Binary(45), lines);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 60);
    EXPECT_TRUE(lines[0].startsWith("000102030405060708090A0B"));
    EXPECT_EQ(lines[1], "1E1F202122232425262728292A2B2C");

    // 60 bytes fill exactly two lines with no empty third one.
    HexDump(Binary(60), lines);
    EXPECT_EQ(lines.size(), 2);
    HexDump("", lines);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(TrafficDumpTest, DumpLinesByLevel) {
    const QByteArray text1234(1234, 'x');
    // Level 1 gives a single summary line starting with "..." and no content.
    EXPECT_EQ(DumpLines(text1234, 1, DumpMask::kNone), QStringList{"...1234 bytes text data"});
    EXPECT_EQ(DumpLines(Binary(45), 1, DumpMask::kNone), QStringList{"...45 bytes binary data"});

    EXPECT_EQ(DumpLines("abc", 2, DumpMask::kNone), QStringList({"3 bytes text data:", "abc"}));
    // CRLF, LF and CR each end a line, and the final line break leaves no empty line; the size
    // counts all 10 bytes.
    EXPECT_EQ(DumpLines("a\r\nb\nc\rd\r\n", 2, DumpMask::kNone),
              QStringList({"10 bytes text data:", "a", "b", "c", "d"}));
    const QStringList binary = DumpLines(Binary(45), 2, DumpMask::kNone);
    ASSERT_EQ(binary.size(), 3);
    EXPECT_EQ(binary[0], "45 bytes binary data:");
    EXPECT_EQ(binary[1].size(), 60);
    EXPECT_EQ(binary[2].size(), 30);

    // Levels other than 1 and 2, and empty data, produce no lines.
    for (const std::uint8_t level : {0, 3, 255}) {
        EXPECT_TRUE(DumpLines("abc", level, DumpMask::kNone).isEmpty()) << int{level};
    }
    EXPECT_TRUE(DumpLines("", 2, DumpMask::kNone).isEmpty());
}

TEST(TrafficDumpTest, PasswordFieldIsMaskedButTheSizeIsTheRealOne) {
    const QByteArray body = "edUsr=Ivan&edPwd=s3cr%26t&btLogin=Login";
    // The value becomes *** while the size line still counts the unmasked body.
    const QStringList lines = DumpLines(body, 2, DumpMask::kPasswordField);
    EXPECT_EQ(lines, QStringList({QString::number(body.size()) + " bytes text data:",
                                  "edUsr=Ivan&edPwd=***&btLogin=Login"}));
    EXPECT_EQ(DumpLines(body, 2, DumpMask::kNone)[1], body);

    // A password hidden in a binary body is masked in the hex lines as well.
    QByteArray binary = QByteArray("edPwd=secret&x=", 15) + QByteArray(1, '\0');
    // The password is masked before the hex dump, so its hex form never appears in the lines.
    EXPECT_FALSE(DumpLines(binary, 2, DumpMask::kPasswordField).join("").contains("736563726574"));
}

TEST(TrafficDumpTest, MaskPasswordFieldFindsTheFieldAsTheFormParserReadsIt) {
    struct Case {
        QByteArray body;
        QByteArray masked;
    };
    // The name is matched without regard to case, also when percent-encoded and after a line break
    // following &; longer names, a prefix, or no = leave the body unchanged.
    const Case cases[] = {
        {"edPwd=abc", "edPwd=***"},
        {"edUsr=a&edPwd=abc", "edUsr=a&edPwd=***"},
        {"edUsr=a&\r\nedPwd=abc", "edUsr=a&\r\nedPwd=***"},
        {"ed%50wd=abc", "ed%50wd=***"},
        {"EDPWD=abc", "EDPWD=***"},
        {"edPwdX=abc&xedPwd=abc", "edPwdX=abc&xedPwd=abc"},
        {"edPwd", "edPwd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskPasswordField(c.body), c.masked) << c.body.constData();
    }
}

TEST(TrafficDumpTest, CookieValuesAreMasked) {
    struct Case {
        QByteArray line;
        QByteArray masked;
    };
    // Cookie and Set-Cookie, in any case and after leading blanks, keep the name, colon and any
    // blank, and the whole value becomes ***; an empty value stays empty and other header names
    // are left alone.
    const Case cases[] = {
        {"Cookie: SessionID=0123456789ABCDEF; CamIndex=1", "Cookie: ***"},
        {"  cookie:SessionID=1", "  cookie:***"},
        {"Set-Cookie: SessionID=0123456789ABCDEF; HttpOnly; Path=/", "Set-Cookie: ***"},
        {"Cookie:", "Cookie:"},
        {"X-Cookie: a", "X-Cookie: a"},
        {"Host: cookie:", "Host: cookie:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskCookieLine(c.line), c.masked) << c.line.constData();
    }
}

TEST(TrafficDumpTest, DumpMessages) {
    const QString label = "[1.2.3.4:5]";
    // Each line follows the label indented by two spaces; request headers end with CRLF and Cookie
    // values are masked.
    EXPECT_EQ(RequestDumpMessage(label, "POST / HTTP/1.0", {"  Host: h", "  Cookie: SessionID=1"}),
              "[1.2.3.4:5]\r\n  POST / HTTP/1.0\r\n  Host: h\r\n  Cookie: ***\r\n");
    EXPECT_EQ(RequestLineDumpMessage(label, "GET / HTTP/1.0"), "[1.2.3.4:5]\r\n  GET / HTTP/1.0");
    // The response dump skips the empty header line, puts the final text in brackets and masks
    // Set-Cookie.
    EXPECT_EQ(ResponseDumpMessage(label, "HTTP/1.0 200",
                                  {"Set-Cookie: SessionID=1", "Connection: close", ""}, "Done"),
              "[1.2.3.4:5]\r\n  HTTP/1.0 200\r\n  Set-Cookie: ***\r\n  Connection: close\r\n"
              "  [Done]\r\n");
}

}  // namespace
}  // namespace rxwi
