// Decoding the base64 text of a photo the lenient way.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace rxwi {

// Decodes base64 the lenient way of RFC 2045: every character outside the alphabet A-Z a-z
// 0-9 + / ("=" included) is skipped, and bits left over at the end that make no whole byte are
// dropped. The same result as QByteArray::fromBase64 with default options, at several times
// its speed, and piece by piece, so that a photo of many megabytes is written as it is decoded
// and never held whole. One decoder per text; used by one thread.
class Base64LenientDecoder {
  public:
    // Room that Decode may need for a piece of the given size.
    static qsizetype MaxDecodedSize(qsizetype pieceSize) { return pieceSize / 4 * 3 + 3; }

    // Decodes the next piece of the text into out, which has room for MaxDecodedSize(piece
    // size) bytes; returns how many it wrote. Bits that make no whole byte yet are kept for the
    // next piece.
    qsizetype Decode(QByteArrayView piece, char* out);

  private:
    std::uint32_t bits_ = 0;  // fewer than eight after each step
    int held_ = 0;
};

// The bytes that the whole of text encodes, decoded as above. Any thread.
QByteArray DecodeBase64Lenient(QByteArrayView text);

}  // namespace rxwi
