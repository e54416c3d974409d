#include "webapp/percent_decode.h"
#include "webapp/text_lines.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace rxwi {
namespace {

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
