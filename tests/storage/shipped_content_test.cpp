// The storage blob embedded in the program: the entries the server and the pages rely on.
#include "embedded_content.h"
#include "zelta_streams_storage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace rxwi {
namespace {

// If the file cannot be opened, nothing is copied and the result is empty, so a missing build file
// shows up as a content mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Copies the embedded span into a string so it can be compared directly with what WriteDataStreams
// produces.
std::string EmbeddedBytes() {
    const auto bytes = EmbeddedStorageBytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search restarts one byte past the last hit, so overlapping occurrences are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ShippedContent : public testing::Test {
  protected:
    // Every test starts from a fresh load of the embedded blob; a read that throws fails the test
    // before its body runs.
    void SetUp() override { storage_.ReadDataStreams(EmbeddedStorageBytes()); }

    std::string Content(const std::string& name) {
        std::string content;
        // A missing entry is recorded with its name and yields empty content, so the test's later
        // checks still run.
        EXPECT_TRUE(storage_.FindStream(name, content)) << name;
        return content;
    }

    TzeltaStreamsStorage storage_;
};

TEST_F(ShippedContent, HoldsTheEightEntriesInOrderAndNothingElse) {
    const struct {
        const char* name;
        TzeltaResStrmType type;
    } expected[] = {
        {"index.htm", trstCompessed},   {"error.htm", trstCompessed},
        {"favicon.ico", trstSame},      {"zeltasrv_CA.crt", trstCompessed},
        {"zeltasrv.der.crt", trstSame}, {"zeltasrv.der.key", trstSame},
        {"login.htm", trstSame},        {"rpr_lst.htm", trstSame},
    };
    // The assertion stops the test before the loop indexes past a shorter list.
    ASSERT_EQ(storage_.StreamsCount(), 8);
    EXPECT_EQ(storage_.Streams(), "8 streams");
    for (int i = 0; i < 8; ++i) {
        const TzeltaResStrm entry = storage_.GetResStrm(i);
        EXPECT_EQ(entry.Name, expected[i].name) << i;
        EXPECT_EQ(entry.StrmType, expected[i].type) << i;
        EXPECT_FALSE(entry.Stream.empty()) << i;
    }
    // Writing the loaded entries again gives the embedded bytes: the reader consumed them
    // exactly, with no byte left over or skipped.
    std::string rewritten;
    storage_.WriteDataStreams(rewritten);
    // Byte-for-byte equality also confirms that every type, date and length survives the write
    // unchanged.
    EXPECT_EQ(rewritten, EmbeddedBytes());
}

TEST_F(ShippedContent, PagesCarryTheirMarkersAndPlaceholdersOnce) {
    const std::string bom = "\xEF\xBB\xBF";
    // Only the first three bytes are compared, so each page must open with the marker.
    EXPECT_EQ(Content("index.htm").substr(0, 3), bom);
    EXPECT_EQ(Content("error.htm").substr(0, 3), bom);

    const std::string login = Content("login.htm");
    const std::string repairList = Content("rpr_lst.htm");
    EXPECT_EQ(login.substr(0, 6), "<html>");
    EXPECT_EQ(repairList.substr(0, 6), "<html>");
    // Each placeholder must appear exactly once; one that is missing or doubled makes the count
    // differ from 1.
    for (const char* placeholder : {"<option>[vUserList]</option>", "[vErrMsg]"}) {
        EXPECT_EQ(Occurrences(login, placeholder), 1u) << placeholder;
    }
    for (const char* placeholder : {"[vAppVer]", "[vUserName]", "[vRprLstTable]"}) {
        EXPECT_EQ(Occurrences(repairList, placeholder), 1u) << placeholder;
    }
}

// The openssl checks run on the build tree's TLS files; these must be what was embedded.
TEST_F(ShippedContent, TlsEntriesAreTheBuildTreesMaterial) {
    // RXWI_TLS_DIR is supplied by the build as a string literal naming the folder that holds the
    // TLS files.
    const std::string tlsDir = RXWI_TLS_DIR;
    const std::string authority = Content("zeltasrv_CA.crt");
    EXPECT_EQ(authority, ReadFile(tlsDir + "/zeltasrv_CA.crt"));
    // rfind with position 0 is a starts-with check: the text must begin with the PEM line, newline
    // included.
    EXPECT_EQ(authority.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    // The certificate must contain no carriage return, so its line endings are bare newlines.
    EXPECT_EQ(authority.find('\r'), std::string::npos);

    const std::string certificate = Content("zeltasrv.der.crt");
    const std::string key = Content("zeltasrv.der.key");
    EXPECT_EQ(certificate, ReadFile(tlsDir + "/zeltasrv.der.crt"));
    EXPECT_EQ(key, ReadFile(tlsDir + "/zeltasrv.der.key"));
    // DER: an ASN.1 SEQUENCE with a two-byte length.
    EXPECT_EQ(certificate.substr(0, 2), "\x30\x82");
    EXPECT_EQ(key.substr(0, 2), "\x30\x82");
}

}  // namespace
}  // namespace rxwi
