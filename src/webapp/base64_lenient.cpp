/*
 * Decodes base64 through a 256-entry table built at compile time, with a fast path for whole
 * groups of four and a bitwise path for the rest; the decoder's held bits carry over from piece to
 * piece.
 */
#include "webapp/base64_lenient.h"

#include <array>
#include <cstdint>

namespace rxwi {

namespace {

// The value of each byte in the base64 alphabet, -1 for bytes outside it.
constexpr std::array<std::int8_t, 256> MakeValues() {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}

constexpr std::array<std::int8_t, 256> kValues = MakeValues();

}  // namespace

qsizetype Base64LenientDecoder::Decode(QByteArrayView piece, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    const qsizetype size = piece.size();
    char* next = out;
    qsizetype i = 0;
    while (i < size) {
        // Four characters of the alphabet while no bits are held make three bytes at once.
        if (held_ == 0 && i + 4 <= size) {
            const int a = kValues[in[i]];
            const int b = kValues[in[i + 1]];
            const int c = kValues[in[i + 2]];
            const int d = kValues[in[i + 3]];
            // A byte outside the alphabet is -1, whose sign bit makes the OR negative, so the
            // group is taken only when all four are valid; "TWFu" gives 19, 22, 5 and 46, which
            // pack to 0x4D616E, the bytes "Man".
            if ((a | b | c | d) >= 0) {
                const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
                next[0] = static_cast<char>(group >> 16);
                next[1] = static_cast<char>(group >> 8);
                next[2] = static_cast<char>(group);
                next += 3;
                i += 4;
                continue;
            }
        }
        const int value = kValues[in[i++]];
        if (value < 0) {
            continue;
        }
        bits_ = (bits_ << 6) | static_cast<std::uint32_t>(value);
        held_ += 6;
        // A byte comes out whenever eight bits are held; the mask keeps the fewer than eight that
        // remain, and a remainder that never reaches eight is dropped.
        if (held_ >= 8) {
            held_ -= 8;
            *next++ = static_cast<char>(bits_ >> held_);
            bits_ &= (1u << held_) - 1;
        }
    }
    return next - out;
}

QByteArray DecodeBase64Lenient(QByteArrayView text) {
    QByteArray out;
    out.resize(Base64LenientDecoder::MaxDecodedSize(text.size()));
    Base64LenientDecoder decoder;
    // Sized for the worst case first, then cut to what was written.
    out.truncate(decoder.Decode(text, out.data()));
    return out;
}

}  // namespace rxwi
