// zlib streams (RFC 1950: header, deflate data, Adler-32 trailer) for compressed storage
// entries. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace rxwi {

// The bytes of plain as one complete zlib stream at the given zlib level. Throws on failure.
std::string ZlibCompress(std::string_view plain, int level);

// The bytes that the zlib stream compressed holds, inflated 4096 bytes at a time. Throws
// std::runtime_error starting with "Decompression error" when compressed is not one complete,
// valid zlib stream. Bytes after the stream's end are ignored.
std::string ZlibDecompress(std::string_view compressed);

}  // namespace rxwi
