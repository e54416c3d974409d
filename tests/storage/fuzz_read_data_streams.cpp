// libFuzzer target: any bytes given to ReadDataStreams either fail with a runtime error or load
// entries that write and read back unchanged.
#include "zelta_streams_storage.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

namespace {

// Returns a constant, so every storage in the run stamps the same time and no result depends on
// when it ran.
double FixedClock() {
    return 0;
}

bool SameEntry(const rxwi::TzeltaResStrm& a, const rxwi::TzeltaResStrm& b) {
    // Dates are compared bit for bit, because fuzzed bytes can decode to NaN, which never equals
    // itself under ==.
    return a.Name == b.Name && a.FileName == b.FileName && a.StrmType == b.StrmType &&
           std::bit_cast<std::uint64_t>(a.DateTime) == std::bit_cast<std::uint64_t>(b.DateTime) &&
           a.Stream == b.Stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rxwi::TzeltaStreamsStorage storage(FixedClock);
    try {
        storage.ReadDataStreams(std::span<const unsigned char>(data, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::string written;
    storage.WriteDataStreams(written);
    rxwi::TzeltaStreamsStorage reloaded(FixedClock);
    // Outside the try: bytes this storage wrote itself must read back without any throw.
    reloaded.ReadDataStreams(written);
    if (reloaded.StreamsCount() != storage.StreamsCount()) {
        std::abort();
    }
    for (int i = 0; i < storage.StreamsCount(); ++i) {
        if (!SameEntry(storage.GetResStrm(i), reloaded.GetResStrm(i))) {
            std::abort();
        }
    }
    return 0;
}
