// Decoding the base64 text of a photo the lenient way.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace rxwi {

// The bytes that text encodes in base64, decoded the lenient way of RFC 2045: every character
// outside the alphabet A-Z a-z 0-9 + / ("=" included) is skipped, and bits left over at the
// end that make no whole byte are dropped. The same result as QByteArray::fromBase64 with
// default options, at several times its speed, for uploads of many megabytes. Any thread.
QByteArray DecodeBase64Lenient(QByteArrayView text);

}  // namespace rxwi
