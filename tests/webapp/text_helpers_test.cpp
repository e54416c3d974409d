#include "webapp/base64_lenient.h"
#include "webapp/percent_decode.h"
#include "webapp/text_lines.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace rxwi {
namespace {

// Qt's lenient decoding is the reference: the page's photos were decoded with it before.
TEST(DecodeBase64Lenient, SkipsWhatIsNotBase64AsQtDoes) {
    const QByteArray texts[] = {
        "",           "QUJD",       "QUJDRA==", "QUJ",    "Q",
        "QQ=",        "QU JD!RA==", "QQ==QQ==",  // "=" inside
        "Q=UJD",      "QU=JD",      "QUJ=D",    "-_QUJD", "QU\xff\x80JD",
        "QUJD\r\nRA", "+/+/",       "////",
    };
    for (const QByteArray& text : texts) {
        EXPECT_EQ(DecodeBase64Lenient(text), QByteArray::fromBase64(text)) << text.constData();
    }
    EXPECT_EQ(DecodeBase64Lenient("QU JD!RA=="), "ABCD");

    // A long text with a stray character every few characters, at every alignment.
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i) {
        bytes.append(static_cast<char>(i * 7919 % 256));
    }
    const QByteArray encoded = bytes.toBase64();
    for (int every = 1; every <= 9; ++every) {
        QByteArray noisy;
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            noisy.append(encoded[i]);
            if (i % every == 0) {
                noisy.append(i % 2 ? '\n' : '=');
            }
        }
        EXPECT_EQ(DecodeBase64Lenient(noisy), QByteArray::fromBase64(noisy)) << every;
    }
    EXPECT_EQ(DecodeBase64Lenient(encoded), bytes);
}

TEST(DecodeBase64Lenient, PiecesCarryTheirLeftOverBitsOn) {
    Base64LenientDecoder decoder;
    QByteArray out(16, '\0');
    qsizetype size = 0;
    for (const QByteArrayView piece : {"Q", "UJ", "DR ", "A=="}) {
        size += decoder.Decode(piece, out.data() + size);
    }
    EXPECT_EQ(out.first(size), "ABCD");
}

TEST(PercentDecode, DecodesEscapesAndDropsBrokenPercentSigns) {
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"%41%42", "AB"},
        {"%4a%4A", "JJ"},
        {"ab%41", "abA"},  // an escape that ends the text
        {"5%2", "52"},     // "%" among the last two characters
        {"a%", "a"},
        {"%", ""},
        {"%%41", "A"},  // "%" before a non-hex character is dropped, reading goes on
        {"%4G1", "4G1"},
        {"%zz", "zz"},
        {"1+2%2B3", "1+2+3"},  // "+" is copied, not turned into a blank
        {"%D0%90%00x", QByteArray("\xD0\x90\0x", 4)},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentDecode(c.in), c.out) << c.in.constData();
    }
}

TEST(SplitLines, BreaksAtCrLfCrOrLfWithoutATrailingEmptyLine) {
    const struct {
        QByteArray in;
        QByteArrayList out;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.in), c.out) << c.in.toPercentEncoding().constData();
    }
}

}  // namespace
}  // namespace rxwi
