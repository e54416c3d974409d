/*
 * Wraps zlib's one-shot compress2 for writing and a streaming inflate loop for reading.
 * Decompression keeps its inflate state in Inflater, which ends it on every exit. Input is fed in
 * slices that fit zlib's 32-bit counters, while output passes through a fixed 4096-byte chunk that
 * is appended to the result.
 */
#include "zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace rxwi {

namespace {

constexpr std::size_t kInflateChunkSize = 4096;

[[noreturn]] void ThrowDecompressionError(const z_stream& stream, int code) {
    // With all input handed over and fresh output space, Z_BUF_ERROR means the input ran out.
    const char* detail = code == Z_BUF_ERROR     ? "the data end inside the zlib stream"
                         : stream.msg != nullptr ? stream.msg
                                                 : zError(code);
    throw std::runtime_error(std::string("Decompression error: ") + detail);
}

// Owns an inflate state for the duration of one decompression.
class Inflater {
  public:
    Inflater() {
        // stream_ is zero-initialised, so zalloc, zfree and next_in are null and zlib uses its own
        // allocator.
        const int code = inflateInit(&stream_);
        if (code != Z_OK) {
            ThrowDecompressionError(stream_, code);
        }
    }
    // Runs even when ZlibDecompress throws, so the inflate state is freed on every path.
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& Stream() { return stream_; }

  private:
    z_stream stream_{};
};

}  // namespace

std::string ZlibCompress(std::string_view plain, int level) {
    // compressBound gives the largest size compress2 can need; compress2 then sets size to the
    // bytes it wrote, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string compressed(size, '\0');
    const int code = compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                               reinterpret_cast<const Bytef*>(plain.data()),
                               static_cast<uLong>(plain.size()), level);
    if (code != Z_OK) {
        throw std::runtime_error(std::string("Compression error: ") + zError(code));
    }
    compressed.resize(size);
    return compressed;
}

std::string ZlibDecompress(std::string_view compressed) {
    Inflater inflater;
    z_stream& stream = inflater.Stream();
    std::string plain;
    std::array<unsigned char, kInflateChunkSize> chunk;
    int code = Z_OK;
    // Stops at Z_STREAM_END, so bytes after the stream's end are never looked at.
    while (code != Z_STREAM_END) {
        // avail_in is 32-bit: larger inputs are handed over in slices.
        if (stream.avail_in == 0 && !compressed.empty()) {
            const std::size_t slice =
                std::min<std::size_t>(compressed.size(), std::numeric_limits<uInt>::max());
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
            stream.avail_in = static_cast<uInt>(slice);
            compressed.remove_prefix(slice);
        }
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        code = inflate(&stream, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) {
            ThrowDecompressionError(stream, code);
        }
        // Appends only the bytes inflate wrote into the chunk: its size minus the room still free.
        plain.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    }
    return plain;
}

}  // namespace rxwi
