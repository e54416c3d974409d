/*
 * Decodes %XX escapes byte by byte into a new array. HexValue gives a digit's value, or -1 for any
 * other character.
 */
#include "webapp/percent_decode.h"

namespace rxwi {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

QByteArray PercentDecode(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.append(text[i]);
            continue;
        }
        // Example: in "a%4" the "%" is at index 1 and 1+2 is not below 3, so the "%" is dropped
        // and "4" is copied next.
        if (i + 2 >= text.size()) {
            continue;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            continue;
        }
        // Example: "%4A" gives 4*16+10, the byte 74; i then skips the two digits.
        out.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

}  // namespace rxwi
