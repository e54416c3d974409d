/*
 * Tests the storage format and the entry interface of TzeltaStreamsStorage. The helpers Le,
 * LeDouble and RawEntry build the byte layout by hand: an eight-byte header, then for each entry a
 * 4-byte name length, the name, an 8-byte date, a 4-byte type, an 8-byte data length and the data.
 * These hand-built bytes are compared with WriteDataStreams output or fed to ReadDataStreams.
 * Entries are created by AddStream and then filled by copying out with GetResStrm and writing back
 * with SetResStrm, which is why Add does those steps in that order. Every storage takes
 * FixedClock, so the date AddStream gives a new entry is predictable.
 */
#include "zelta_streams_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace rxwi {
namespace {

using namespace std::string_literals;

// Eight header bytes with no entries after them. The foreign-header test changes the first four
// bytes and the last four bytes separately.
const std::string kEmptyStorage("\x74\x53\x53\x44\xEC\x37\x03\x00", 8);

double FixedClock() {
    // AddStream stamps new entries with this value, as AddStreamAppendsNamedDefaults checks.
    return 45000.25;
}

// Little-endian field encoders for hand-made storage bytes.
std::string Le(std::uint64_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) {
        // Shift binds tighter than &, so byte i is (value >> 8i) & 0xFF, least significant first:
        // Le(0x0102, 2) gives 0x02 then 0x01.
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
    return bytes;
}

std::string LeDouble(double value) {
    std::uint64_t bits;
    // memcpy copies the double's bit pattern unchanged, so the storage's 8-byte date field can be
    // written through Le.
    std::memcpy(&bits, &value, sizeof bits);
    return Le(bits, 8);
}

// One entry in the storage format, with its data length written as given.
std::string RawEntry(const std::string& name, std::uint32_t type, std::int64_t dataLength,
                     const std::string& data, double date = 1.5) {
    // The length is cast to unsigned before encoding, so a negative dataLength is written in two's
    // complement: -4 becomes eight bytes FC FF FF FF FF FF FF FF.
    return Le(static_cast<std::uint32_t>(name.size()), 4) + name + LeDouble(date) + Le(type, 4) +
           Le(static_cast<std::uint64_t>(dataLength), 8) + data;
}

std::string RawEntry(const std::string& name, std::uint32_t type, const std::string& data) {
    // The three-argument form writes the true data length and the default date of 1.5.
    return RawEntry(name, type, static_cast<std::int64_t>(data.size()), data);
}

int Add(TzeltaStreamsStorage& storage, const std::string& name, TzeltaResStrmType type,
        const std::string& content, double date = 44466.5) {
    // The new entry must exist before it can be copied out and written back with SetResStrm at its
    // index.
    const int index = storage.AddStream();
    TzeltaResStrm entry = storage.GetResStrm(index);
    entry.Name = name;
    entry.StrmType = type;
    entry.DateTime = date;
    entry.Stream = content;
    storage.SetResStrm(index, entry);
    return index;
}

std::string Written(TzeltaStreamsStorage& storage) {
    std::string bytes;
    storage.WriteDataStreams(bytes);
    return bytes;
}

std::string BinaryContent() {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        // Multiplying by 7 modulo 256 cycles through every byte value, NUL and high bytes
        // included, so the content is not text.
        bytes.push_back(static_cast<char>(i * 7 % 256));
    }
    return bytes;
}

std::string ThrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    // The sentinel never matches an expected message, so an action that fails to throw makes the
    // comparison fail.
    return "(nothing thrown)";
}

// A file named after the running test, removed at the end of the test.
class TempFile {
  public:
    // The name comes from the running test, so tests that each make a TempFile use different
    // paths.
    TempFile()
        : path_(std::filesystem::path(testing::TempDir()) /
                (std::string("rxwi_storage_") +
                 testing::UnitTest::GetInstance()->current_test_info()->name())) {}
    ~TempFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& content) const {
        // The file is truncated and rewritten in place, so a storage holding the path sees the new
        // content at its next read.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    }

  private:
    std::filesystem::path path_;
};

TEST(ZeltaStreamsStorage, EmptyStorageIsTheHeaderAlone) {
    TzeltaStreamsStorage storage(FixedClock);
    EXPECT_EQ(Written(storage), kEmptyStorage);
    EXPECT_EQ(storage.Streams(), "0 streams");
    EXPECT_EQ(storage.Version(), "2021.09.27 17:57");

    Add(storage, "x", trstSame, "y");
    // Reading replaces the current list: the entry added just before is gone after loading an
    // empty storage.
    storage.ReadDataStreams(kEmptyStorage);
    EXPECT_EQ(storage.StreamsCount(), 0);
}

TEST(ZeltaStreamsStorage, WritesTheFieldsLittleEndianInOrder) {
    TzeltaStreamsStorage storage(FixedClock);
    Add(storage, "ab", trstSame, "xyz", 1.5);
    // Add returns 1 here, so the copied entry is the second one, and it is written back to index
    // 1.
    TzeltaResStrm file = storage.GetResStrm(Add(storage, "f", trstFile, "stale", 2.0));
    file.FileName = "C:\\a.txt";
    storage.SetResStrm(1, file);

    // The file entry's data is its path, "C:\a.txt" (8 characters), not the "stale" content held
    // in memory, and its type is written as 2.
    EXPECT_EQ(Written(storage),
              kEmptyStorage + RawEntry("ab", 0, "xyz") + RawEntry("f", 2, 8, "C:\\a.txt", 2.0));
    // Only the path is persisted; the bytes held in memory are dropped by the save.
    EXPECT_EQ(storage.GetResStrm(1).Stream, "");
}

TEST(ZeltaStreamsStorage, RoundTripKeepsEveryEntryInOrder) {
    TzeltaStreamsStorage storage(FixedClock);
    Add(storage, "index.htm", trstCompessed, BinaryContent(), 44466.93);
    // Content with an embedded NUL, plus a negative date, checks that neither the data nor the
    // date is cut or mangled.
    Add(storage, "same", trstSame, std::string("a\0b", 3), -3.25);
    Add(storage, "empty same", trstSame, "");
    Add(storage, "empty compressed", trstCompessed, "");
    // A repeated name and an empty name are both kept as separate entries, in the order they were
    // added.
    Add(storage, "index.htm", trstSame, "duplicate name");
    Add(storage, "", trstSame, "nameless");
    const std::string bytes = Written(storage);

    // The compressed entry is a zlib stream at the default level.
    const std::size_t firstData = 8 + 4 + 9 + 8 + 4 + 8;
    EXPECT_EQ(bytes.substr(firstData, 2), "\x78\x9C");
    // Empty input still makes a complete zlib stream: 8 bytes.
    EXPECT_NE(bytes.find(
                  RawEntry("empty compressed", 1, 8, "\x78\x9C\x03\x00\x00\x00\x00\x01"s, 44466.5)),
              std::string::npos);

    TzeltaStreamsStorage loaded(FixedClock);
    loaded.ReadDataStreams(bytes);
    ASSERT_EQ(loaded.StreamsCount(), storage.StreamsCount());
    for (int i = 0; i < storage.StreamsCount(); ++i) {
        const TzeltaResStrm expected = storage.GetResStrm(i);
        const TzeltaResStrm actual = loaded.GetResStrm(i);
        EXPECT_EQ(actual.Name, expected.Name) << i;
        EXPECT_EQ(actual.StrmType, expected.StrmType) << i;
        EXPECT_EQ(actual.DateTime, expected.DateTime) << i;
        EXPECT_EQ(actual.Stream, expected.Stream) << i;
    }
    // Writing the reloaded entries gives the same bytes back, so the compressed form is
    // reproducible.
    EXPECT_EQ(Written(loaded), bytes);
    EXPECT_EQ(loaded.Streams(), "6 streams");
}

TEST(ZeltaStreamsStorage, ForeignHeaderGivesAnEmptyStorageWithoutError) {
    const std::string entry = RawEntry("a", 0, "b");
    const std::vector<std::string> sources = {
        "",
        kEmptyStorage.substr(0, 7),
        "xSSD" + kEmptyStorage.substr(4) + entry,
        "tXSD" + kEmptyStorage.substr(4) + entry,
        "tSXD" + kEmptyStorage.substr(4) + entry,
        "tSSX" + kEmptyStorage.substr(4) + entry,
        "tssd" + kEmptyStorage.substr(4) + entry,
        "tSSD" + Le(210923, 4) + entry,
        "tSSD" + Le(210925, 4) + entry,
        "tSSD" + Le(0, 4) + entry,
        "tSSD" + Le(0x800337EC, 4) + entry,
    };
    for (const std::string& source : sources) {
        TzeltaStreamsStorage storage(FixedClock);
        // An existing entry must also be dropped when the header is not recognised.
        Add(storage, "old", trstSame, "content");
        EXPECT_NO_THROW(storage.ReadDataStreams(source)) << source;
        EXPECT_EQ(storage.StreamsCount(), 0) << source;
    }
}

TEST(ZeltaStreamsStorage, DataEndingInsideAnEntryThrowTheReadErrorAndKeepEarlierEntries) {
    const std::string first = RawEntry("first", 0, "1234");
    const std::string second = RawEntry("second", 0, "abcdef");
    const std::string whole = kEmptyStorage + first + second;
    // Every cut inside the second entry: in its name length, name, date, type, data length, data.
    for (std::size_t size = whole.size() - second.size() + 1; size < whole.size(); ++size) {
        TzeltaStreamsStorage storage(FixedClock);
        EXPECT_EQ(ThrownMessage([&] { storage.ReadDataStreams(whole.substr(0, size)); }),
                  "Stream read error")
            << size;
        // The entry being read when the data ran out stays in the list as a second entry, next to
        // the complete first one.
        ASSERT_EQ(storage.StreamsCount(), 2) << size;
        EXPECT_EQ(storage.GetResStrm(0).Stream, "1234");
    }

    // A cut inside the data leaves the broken entry with the fields read before it.
    TzeltaStreamsStorage storage(FixedClock);
    EXPECT_ANY_THROW(storage.ReadDataStreams(whole.substr(0, whole.size() - 1)));
    const TzeltaResStrm broken = storage.GetResStrm(1);
    EXPECT_EQ(broken.Name, "second");
    EXPECT_EQ(broken.DateTime, 1.5);
    EXPECT_EQ(broken.Stream, "");
}

TEST(ZeltaStreamsStorage, LengthsBeyondTheDataThrowTheReadErrorWithoutAllocating) {
    const std::vector<std::string> sources = {
        Le(0x7FFFFFFF, 4) + "name",
        RawEntry("same", 0, 0x7FFFFFFFFFFFFFFF, "data"),
        RawEntry("compressed", 1, 0x7FFFFFFFFFFFFFFF, "\x78\x9C"),
        RawEntry("file", 2, 0x7FFFFFFFFFFFFFFF, "path"),
        RawEntry("same", 0, 5, "data"),
    };
    for (const std::string& source : sources) {
        TzeltaStreamsStorage storage(FixedClock);
        EXPECT_EQ(ThrownMessage([&] { storage.ReadDataStreams(kEmptyStorage + source); }),
                  "Stream read error");
    }
}

TEST(ZeltaStreamsStorage, InvalidZlibDataThrowTheDecompressionError) {
    const std::string valid = "\x78\x9C\x4B\x4C\x4A\x06\x00\x02\x4D\x01\x27"s;  // "abc"
    const std::vector<std::string> bad = {
        "not zlib at all", valid.substr(0, valid.size() - 2),  // trailer cut off
        valid.substr(0, valid.size() - 1) + "X",               // wrong checksum
        "\x78\x9C",                                            // header alone
    };
    TzeltaStreamsStorage check(FixedClock);
    check.ReadDataStreams(kEmptyStorage + RawEntry("ok", 1, valid));
    ASSERT_EQ(check.GetStream(0), "abc");

    for (const std::string& data : bad) {
        TzeltaStreamsStorage storage(FixedClock);
        const std::string message = ThrownMessage([&] {
            storage.ReadDataStreams(kEmptyStorage + RawEntry("ok", 1, valid) +
                                    RawEntry("bad", 1, data));
        });
        // rfind at position 0 checks that the message starts with the prefix; the rest of the
        // message may vary.
        EXPECT_EQ(message.rfind("Decompression error", 0), 0u) << message;
        // The bad entry still counts as the second entry, and the valid entry read before it keeps
        // its decompressed content.
        ASSERT_EQ(storage.StreamsCount(), 2);
        EXPECT_EQ(storage.GetStream(0), "abc");
    }
}

TEST(ZeltaStreamsStorage, EmptyOrNegativeDataLengthsReadAsEmptyAndReadingGoesOn) {
    TzeltaStreamsStorage storage(FixedClock);
    // A zero length for each of the three types, a negative length, then a hand-written entry
    // whose name length is -1, and a final normal entry showing that parsing stays aligned.
    storage.ReadDataStreams(kEmptyStorage + RawEntry("c", 1, 0, "") + RawEntry("s", 0, -4, "") +
                            RawEntry("f", 2, 0, "") + Le(static_cast<std::uint32_t>(-1), 4) +
                            LeDouble(0) + Le(0, 4) + Le(0, 8) + RawEntry("last", 0, "z"));
    ASSERT_EQ(storage.StreamsCount(), 5);
    EXPECT_EQ(storage.GetResStrm(0).Stream, "");
    EXPECT_EQ(storage.GetResStrm(1).Stream, "");
    EXPECT_EQ(storage.GetResStrm(2).FileName, "");
    EXPECT_EQ(storage.GetResStrm(3).Name, "");  // negative name length: empty name
    EXPECT_EQ(storage.GetStream(4), "z");
}

TEST(ZeltaStreamsStorage, UnknownTypeIsKeptWithoutItsDataAndWrittenReadably) {
    // The data length of an unknown type is read but its data are not: the next entry starts
    // right after the length field.
    TzeltaStreamsStorage storage(FixedClock);
    // The odd entry declares 5 data bytes but supplies none; "next" still parses, because no data
    // bytes of the unknown type are consumed.
    storage.ReadDataStreams(kEmptyStorage + RawEntry("odd", 7, 5, "") + RawEntry("next", 0, "n"));
    ASSERT_EQ(storage.StreamsCount(), 2);
    EXPECT_EQ(storage.GetResStrm(0).StrmType, 7u);
    EXPECT_EQ(storage.GetResStrm(0).Stream, "");
    EXPECT_EQ(storage.GetStream(1), "n");

    const std::string bytes = Written(storage);
    // An unknown type is written back with a data length of 0, so the written bytes always reload.
    EXPECT_EQ(bytes, kEmptyStorage + RawEntry("odd", 7, 0, "") + RawEntry("next", 0, "n"));
    TzeltaStreamsStorage reloaded(FixedClock);
    reloaded.ReadDataStreams(bytes);
    ASSERT_EQ(reloaded.StreamsCount(), 2);
    EXPECT_EQ(reloaded.GetStream(1), "n");
}

TEST(ZeltaStreamsStorage, IndexOutOfRangeThrowsOutOfIndex) {
    TzeltaStreamsStorage storage(FixedClock);
    Add(storage, "a", trstSame, "1");
    // Both sides of the only valid index, 0, are checked for all three accessors.
    for (int index : {-1, 1}) {
        EXPECT_EQ(ThrownMessage([&] { storage.GetResStrm(index); }), "Out of index.");
        EXPECT_EQ(ThrownMessage([&] { storage.GetStream(index); }), "Out of index.");
        EXPECT_EQ(ThrownMessage([&] { storage.SetResStrm(index, {}); }), "Out of index.");
    }
    // The failed calls leave the valid entry untouched.
    EXPECT_EQ(storage.GetStream(0), "1");
}

TEST(ZeltaStreamsStorage, LookUpIsExactAndTakesTheFirstMatch) {
    TzeltaStreamsStorage storage(FixedClock);
    Add(storage, "index.htm", trstSame, "first");
    Add(storage, "index.htm", trstSame, "second");
    Add(storage, "index.htm ", trstSame, "padded");

    // Names are matched in full and with case: the first of two equal names wins, and a trailing
    // space makes a different name.
    EXPECT_EQ(storage.IndexOfStream("index.htm"), 0);
    EXPECT_EQ(storage.IndexOfStream("Index.htm"), -1);
    EXPECT_EQ(storage.IndexOfStream("index.ht"), -1);
    EXPECT_EQ(storage.IndexOfStream("index.htm "), 2);

    std::string content = "left over";
    EXPECT_TRUE(storage.FindStream("index.htm", content));
    EXPECT_EQ(content, "first");
    EXPECT_FALSE(storage.FindStream("INDEX.HTM", content));
    // A miss clears the output string instead of leaving its previous value.
    EXPECT_EQ(content, "");
}

TEST(ZeltaStreamsStorage, AddStreamAppendsNamedDefaults) {
    TzeltaStreamsStorage storage(FixedClock);
    EXPECT_EQ(storage.AddStream(), 0);
    // A default name is "data_" followed by the index the entry was added at.
    EXPECT_EQ(storage.GetResStrm(0).Name, "data_0");
    storage.AddStream();
    storage.AddStream();
    EXPECT_EQ(storage.AddStream(), 3);

    const TzeltaResStrm added = storage.GetResStrm(3);
    EXPECT_EQ(added.Name, "data_3");
    EXPECT_EQ(added.FileName, "");
    EXPECT_EQ(added.StrmType, trstSame);
    // The default date is whatever the constructor's clock returns.
    EXPECT_EQ(added.DateTime, 45000.25);
    EXPECT_EQ(added.Stream, "");
    storage.Clear();
    EXPECT_EQ(storage.StreamsCount(), 0);
}

TEST(ZeltaStreamsStorage, FileEntryIsReadFromItsFileOnEveryLookUp) {
    TempFile file;
    file.Write("first content");
    TzeltaStreamsStorage storage(FixedClock);
    // A file entry's content is empty; only the FileName set next makes it refer to data.
    TzeltaResStrm entry = storage.GetResStrm(Add(storage, "f", trstFile, ""));
    entry.FileName = file.Path().string();
    storage.SetResStrm(0, entry);

    std::string content;
    ASSERT_TRUE(storage.FindStream("f", content));
    EXPECT_EQ(content, "first content");
    file.Write("changed");
    // The second look-up returns the rewritten file, so content is not cached between calls.
    EXPECT_EQ(storage.GetStream(0), "changed");

    std::filesystem::remove(file.Path());
    // The failure message includes the missing file's path.
    EXPECT_NE(ThrownMessage([&] { storage.GetStream(0); }).find(file.Path().string()),
              std::string::npos);
    // A failed read leaves nothing in the entry's in-memory Stream.
    EXPECT_EQ(storage.GetResStrm(0).Stream, "");
    EXPECT_ANY_THROW(storage.FindStream("f", content));
}

// Workers look up the same entries at once; each must get the whole content from its first
// byte, including file entries that every look-up refills.
TEST(ZeltaStreamsStorage, ConcurrentLookUpsEachGetTheWholeContent) {
    TempFile file;
    const std::string fileContent(256 * 1024, 'f');
    file.Write(fileContent);
    const std::string compressedContent = BinaryContent();
    TzeltaStreamsStorage storage(FixedClock);
    Add(storage, "compressed", trstCompessed, compressedContent);
    TzeltaResStrm entry = storage.GetResStrm(Add(storage, "file", trstFile, ""));
    entry.FileName = file.Path().string();
    storage.SetResStrm(1, entry);
    // Reloading the storage from its own written bytes means the look-ups run on entries as
    // ReadDataStreams builds them.
    storage.ReadDataStreams(Written(storage));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            // Even-numbered workers read the file entry and odd-numbered ones the compressed
            // entry, so both kinds are read concurrently.
            const bool useFile = t % 2 == 0;
            const std::string& expected = useFile ? fileContent : compressedContent;
            // The output string is reused across iterations, so every look-up must overwrite the
            // previous content completely to match.
            std::string content;
            for (int i = 0; i < 200; ++i) {
                if (!storage.FindStream(useFile ? "file" : "compressed", content) ||
                    content != expected) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Any failed or differing look-up in any worker increments the atomic counter, so a single
    // zero shows every one of the 1600 look-ups matched.
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace rxwi
