// The named-stream storage that carries the program's pages, icon and TLS material: an ordered
// list of entries (name, date, storage type, bytes), persisted as one byte string in the "tSSD"
// format that ReadDataStreams reads and WriteDataStreams writes.
//
// Threads: any thread may call any method. Every call holds the storage's lock for its whole
// duration, and look-ups hand out private copies, so workers reading the same entry at the same
// time never disturb each other (a trstFile entry is refilled from its file under that lock).
#pragma once

#include "day_count.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rxwi {

// How an entry's bytes are persisted. Stored as an unsigned 32-bit value; values other than the
// three members can come from persisted data and are kept as read.
enum TzeltaResStrmType : std::uint32_t {
    trstSame = 0,       // the bytes as they are
    trstCompessed = 1,  // a zlib stream of the bytes, inflated when loaded
    trstFile = 2,       // only a file path; the bytes are read from the file on every look-up
};

// Display names indexed by TzeltaResStrmType.
inline constexpr std::array<std::string_view, 3> ResStrmTypeNames = {"Same", "Compressed", "File"};

inline constexpr std::string_view StorageSignature = "tSSD";
inline constexpr std::uint32_t StorageFormatVersion = 210924;
// zlib's default level (Z_DEFAULT_COMPRESSION, which zlib runs as level 6).
inline constexpr int StorageCompressionLevel = -1;
// New entries are named this prefix followed by their index.
inline constexpr std::string_view DefaultStreamNamePrefix = "data_";
// The component's own version, shown by Version().
inline constexpr std::string_view StorageComponentVersion = "2021.09.27 17:57";

// Error messages.
inline constexpr std::string_view rsOutOfIndex = "Out of index.";
inline constexpr std::string_view StreamReadErrorText = "Stream read error";

// One entry.
struct TzeltaResStrm {
    std::string Name;      // look-up key, compared byte for byte
    std::string FileName;  // path of the file of a trstFile entry; empty for the other types
    TzeltaResStrmType StrmType = trstSame;
    double DateTime = 0;  // day count, local time; carried unchanged through loading and saving
    std::string Stream;   // the entry's bytes
};

using TzeltaResStrmArray = std::vector<TzeltaResStrm>;

class TzeltaStreamsStorage {
  public:
    // clock gives the date of entries that AddStream creates.
    explicit TzeltaStreamsStorage(std::function<double()> clock = NowDayCount);
    TzeltaStreamsStorage(const TzeltaStreamsStorage&) = delete;
    TzeltaStreamsStorage& operator=(const TzeltaStreamsStorage&) = delete;

    // Number of entries.
    int StreamsCount() const;

    // A copy of the entry at index. Throws std::runtime_error(rsOutOfIndex) unless
    // 0 <= index < StreamsCount().
    TzeltaResStrm GetResStrm(int index) const;

    // Replaces the entry at index with entry; this is how content is put into the storage.
    // Throws std::runtime_error(rsOutOfIndex) for an index out of range.
    void SetResStrm(int index, TzeltaResStrm entry);

    // Index of the first entry named exactly name (case-sensitive), or -1.
    int IndexOfStream(std::string_view name) const;

    // A copy of the whole content of the entry at index. A trstFile entry is first refilled from
    // its file; when that fails the entry stays empty and the file error is thrown.
    // Throws std::runtime_error(rsOutOfIndex) for an index out of range.
    std::string GetStream(int index);

    // Looks up the first entry named name. Found: content := a copy of its whole content (as
    // GetStream), returns true. Not found: content is cleared, returns false, throws nothing.
    bool FindStream(const std::string& name, std::string& content);

    // Appends an empty trstSame entry named DefaultStreamNamePrefix + index, dated by the
    // clock, and returns its index; -1 when appending failed.
    int AddStream();

    // Removes every entry.
    void Clear();

    // Replaces the content with the entries that source holds in the "tSSD" format. A source
    // shorter than the header, or with another signature or format version, leaves the storage
    // empty without an error. Data ending inside an entry throw StreamReadErrorText, and
    // compressed data that are not a valid zlib stream throw a decompression error; either way
    // the entries read before the fault stay in the storage.
    void ReadDataStreams(std::string_view source);
    void ReadDataStreams(std::span<const unsigned char> source);

    // Replaces dest with the content in the "tSSD" format. Empties the in-memory bytes of every
    // trstFile entry, as only its path is persisted.
    void WriteDataStreams(std::string& dest);

    // The entry count followed by " streams", e.g. "8 streams".
    std::string Streams() const;

    // StorageComponentVersion.
    std::string Version() const;

  private:
    int AppendEntry();
    TzeltaResStrm& EntryAt(int index);
    const TzeltaResStrm& EntryAt(int index) const;
    int IndexOf(std::string_view name) const;
    std::string ContentOf(TzeltaResStrm& entry);

    std::function<double()> clock_;
    mutable std::mutex mutex_;
    TzeltaResStrmArray entries_;
};

}  // namespace rxwi
