// Decoding of %XX escapes in texts sent by the browser.
#pragma once

#include <QByteArray>

namespace rxwi {

// Replaces every "%" followed by two hexadecimal digits (either case) by the byte they name.
// A "%" not followed by two hexadecimal digits (this includes a "%" among the last two
// characters) is dropped and the characters after it are read as usual. "+" stays "+".
// Any thread.
QByteArray PercentDecode(const QByteArray& text);

}  // namespace rxwi
