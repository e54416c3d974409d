/*
 * Keeps the storage's entries in a vector under one mutex and converts them to and from the "tSSD"
 * byte format: the 4-byte signature, a 4-byte format version, then for each entry a 32-bit name
 * length and the name, an 8-byte double date, a 32-bit type, a 64-bit data length and the data,
 * all little-endian. Each public method takes the lock once and then works through AppendEntry,
 * EntryAt, IndexOf and ContentOf. Those helpers take no lock, so they may be called only while it
 * is held. FormatReader and the Append functions encode the fields, and ReadEntry and WriteEntry
 * handle one entry each.
 */
#include "zelta_streams_storage.h"

#include "zlib_codec.h"

#include <zlib.h>

#include <bit>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace rxwi {

// Fails the build if the header's plain level value ever differs from zlib's default-level
// constant.
static_assert(StorageCompressionLevel == Z_DEFAULT_COMPRESSION);

namespace {

// Reads the little-endian fields of the format from a byte string. Every read that would pass
// the end throws the stream read error and consumes nothing, so a length field never makes the
// reader allocate more than the data actually hold.
class FormatReader {
  public:
    explicit FormatReader(std::string_view data) : data_(data) {}

    bool AtEnd() const { return position_ >= data_.size(); }

    std::string_view Take(std::uint64_t count) {
        // position_ never passes data_.size(), so the subtraction cannot wrap; comparing against
        // the remainder rather than position_ + count also keeps a huge count from overflowing.
        if (count > data_.size() - position_) {
            throw std::runtime_error(std::string(StreamReadErrorText));
        }
        const std::string_view bytes = data_.substr(position_, count);
        position_ += count;
        return bytes;
    }

    // The first byte is the least significant: the loop walks from the last byte back, shifting
    // each one in below those before it; e.g. the bytes 01 02 00 00 give 0x0201, 513.
    std::uint64_t ReadUnsigned(std::size_t size) {
        const std::string_view bytes = Take(size);
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0;) {
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        }
        return value;
    }

    std::uint32_t ReadUInt32() { return static_cast<std::uint32_t>(ReadUnsigned(4)); }
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    std::int64_t ReadInt64() { return static_cast<std::int64_t>(ReadUnsigned(8)); }
    // The 8 bytes are taken as the double's bit pattern, so a date survives loading and saving bit
    // for bit.
    double ReadDouble() { return std::bit_cast<double>(ReadUnsigned(8)); }

  private:
    std::string_view data_;
    std::size_t position_ = 0;
};

void AppendUnsigned(std::string& dest, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        dest.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

void AppendInt32(std::string& dest, std::int32_t value) {
    AppendUnsigned(dest, static_cast<std::uint32_t>(value), 4);
}

void AppendInt64(std::string& dest, std::int64_t value) {
    AppendUnsigned(dest, static_cast<std::uint64_t>(value), 8);
}

void AppendDouble(std::string& dest, double value) {
    AppendUnsigned(dest, std::bit_cast<std::uint64_t>(value), 8);
}

// Reads one entry's fields into entry as they come, so that an entry cut short keeps the
// fields read before the fault.
void ReadEntry(FormatReader& reader, TzeltaResStrm& entry) {
    const std::int32_t nameLength = reader.ReadInt32();
    // A zero or negative length gives an empty name and consumes nothing past the length field.
    entry.Name = nameLength > 0 ? std::string(reader.Take(nameLength)) : std::string();
    entry.DateTime = reader.ReadDouble();
    entry.StrmType = static_cast<TzeltaResStrmType>(reader.ReadUInt32());
    const std::int64_t dataLength = reader.ReadInt64();
    entry.Stream.clear();
    // A zero or negative data length reads no data and leaves Stream empty.
    if (dataLength <= 0) {
        return;
    }
    switch (entry.StrmType) {
        case trstSame:
            entry.Stream = reader.Take(dataLength);
            return;
        case trstCompessed:
            entry.Stream = ZlibDecompress(reader.Take(dataLength));
            return;
        case trstFile:
            entry.FileName = reader.Take(dataLength);
            return;
    }
    // Another type: its data are not consumed; the next entry starts after the length field.
}

void WriteEntry(std::string& dest, TzeltaResStrm& entry) {
    AppendInt32(dest, static_cast<std::int32_t>(entry.Name.size()));
    dest += entry.Name;
    AppendDouble(dest, entry.DateTime);
    AppendUnsigned(dest, entry.StrmType, 4);
    switch (entry.StrmType) {
        case trstSame:
            AppendInt64(dest, static_cast<std::int64_t>(entry.Stream.size()));
            dest += entry.Stream;
            return;
        case trstCompessed: {
            // Compressed anew on every write from the plain bytes held in Stream; only the
            // compressed size goes into the length field.
            const std::string compressed = ZlibCompress(entry.Stream, StorageCompressionLevel);
            AppendInt64(dest, static_cast<std::int64_t>(compressed.size()));
            dest += compressed;
            return;
        }
        case trstFile:
            // Only the path is persisted, so the in-memory copy of the file's bytes is dropped;
            // the next look-up reads the file again.
            entry.Stream.clear();
            AppendInt64(dest, static_cast<std::int64_t>(entry.FileName.size()));
            dest += entry.FileName;
            return;
    }
    // Another type: the reader expects a data length after the type, so an empty one keeps the
    // entries that follow readable.
    AppendInt64(dest, 0);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Cannot open file \"" + path + "\"");
    }
    std::string content;
    char buffer[64 * 1024];
    // read fails on the last, partial chunk but still sets gcount(), so that chunk is appended
    // before the loop ends.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    // Reaching the end of the file sets no bad bit; only a real read error does.
    if (file.bad()) {
        throw std::runtime_error("Cannot read file \"" + path + "\"");
    }
    return content;
}

}  // namespace

TzeltaStreamsStorage::TzeltaStreamsStorage(std::function<double()> clock)
    : clock_(std::move(clock)) {}

int TzeltaStreamsStorage::StreamsCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

TzeltaResStrm TzeltaStreamsStorage::GetResStrm(int index) const {
    std::lock_guard lock(mutex_);
    return EntryAt(index);
}

void TzeltaStreamsStorage::SetResStrm(int index, TzeltaResStrm entry) {
    std::lock_guard lock(mutex_);
    EntryAt(index) = std::move(entry);
}

int TzeltaStreamsStorage::IndexOfStream(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return IndexOf(name);
}

std::string TzeltaStreamsStorage::GetStream(int index) {
    std::lock_guard lock(mutex_);
    return ContentOf(EntryAt(index));
}

bool TzeltaStreamsStorage::FindStream(const std::string& name, std::string& content) {
    std::lock_guard lock(mutex_);
    // Cleared first, so a miss, or a file read that throws, leaves content empty.
    content.clear();
    const int index = IndexOf(name);
    if (index < 0) {
        return false;
    }
    content = ContentOf(entries_[index]);
    return true;
}

int TzeltaStreamsStorage::AddStream() {
    std::lock_guard lock(mutex_);
    try {
        // AppendEntry can throw from the clock or from allocation; either becomes -1 and nothing
        // is appended.
        return AppendEntry();
    } catch (const std::exception&) {
        return -1;
    }
}

void TzeltaStreamsStorage::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void TzeltaStreamsStorage::ReadDataStreams(std::string_view source) {
    std::lock_guard lock(mutex_);
    entries_.clear();
    FormatReader reader(source);
    // The size check comes first, so a short source returns quietly instead of Take throwing; with
    // eight bytes or more, both header reads stay within the data.
    if (source.size() < StorageSignature.size() + 4 || reader.Take(4) != StorageSignature ||
        reader.ReadUInt32() != StorageFormatVersion) {
        return;
    }
    // Each pass appends a default entry and fills it in place, so an entry cut short stays in the
    // storage with the fields read so far.
    while (!reader.AtEnd()) {
        // An allocation failure here leaves the reader, unlike in AddStream.
        ReadEntry(reader, entries_[AppendEntry()]);
    }
}

void TzeltaStreamsStorage::ReadDataStreams(std::span<const unsigned char> source) {
    ReadDataStreams(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()));
}

void TzeltaStreamsStorage::WriteDataStreams(std::string& dest) {
    std::lock_guard lock(mutex_);
    dest.clear();
    dest += StorageSignature;
    AppendUnsigned(dest, StorageFormatVersion, 4);
    for (TzeltaResStrm& entry : entries_) {
        WriteEntry(dest, entry);
    }
}

std::string TzeltaStreamsStorage::Streams() const {
    // Takes the lock through StreamsCount and holds none itself; std::mutex is not recursive, so
    // locking here as well would deadlock.
    return std::to_string(StreamsCount()) + " streams";
}

std::string TzeltaStreamsStorage::Version() const {
    return std::string(StorageComponentVersion);
}

int TzeltaStreamsStorage::AppendEntry() {
    const int index = static_cast<int>(entries_.size());
    TzeltaResStrm entry;
    // The entry is named by the index it will have, e.g. index 4 becomes "data_4"; names are not
    // checked against existing ones, so after SetResStrm duplicates can occur and IndexOf finds
    // the first.
    entry.Name = std::string(DefaultStreamNamePrefix) + std::to_string(index);
    entry.DateTime = clock_();
    entries_.push_back(std::move(entry));
    return index;
}

TzeltaResStrm& TzeltaStreamsStorage::EntryAt(int index) {
    // Delegates the range check to the const overload; *this is non-const here, so removing const
    // from the result is well defined.
    return const_cast<TzeltaResStrm&>(std::as_const(*this).EntryAt(index));
}

const TzeltaResStrm& TzeltaStreamsStorage::EntryAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) {
        throw std::runtime_error(std::string(rsOutOfIndex));
    }
    return entries_[static_cast<std::size_t>(index)];
}

int TzeltaStreamsStorage::IndexOf(std::string_view name) const {
    // Scans from the front, so with duplicate names the lowest index wins.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A trstFile entry is reread from its file on every call and its bytes are kept in Stream before
// the copy is returned; every other type returns its Stream as it is.
std::string TzeltaStreamsStorage::ContentOf(TzeltaResStrm& entry) {
    if (entry.StrmType == trstFile) {
        // Emptied first, so a failed read leaves the entry empty rather than stale.
        entry.Stream.clear();
        entry.Stream = ReadWholeFile(entry.FileName);
    }
    return entry.Stream;
}

}  // namespace rxwi
