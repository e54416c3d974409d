// The update document: its protection, the four values read from it, and its padding in
// DBInfo.UChk.
#include "about/uchk_padding.h"
#include "about/upd_info.h"
#include "about/update_document.h"
#include "test_key.h"

#include <gtest/gtest.h>

namespace rxwi {
namespace {

using test::kOtherKey;
using test::kProjectKey;

// This document carries all four values of [Data]; tests sign it and read it back.
const QByteArray kIni =
    "[Data]\nFileID=42\nFileVer=3.1\nProgActVer=2026.12.15.1\nUpdPageURL=https://x.test/u\n";

TEST(UChkPadding, EvenStoredLengthAndTheDocumentBack) {
    struct Case {
        QByteArray document;
        QByteArray stored;
    };
    // Padding adds one or two bytes to reach an even length, each byte equal to the count: 7 bytes
    // get one 0x01 and 8 bytes get two 0x02. Only the empty document stays empty.
    const Case cases[] = {
        {"1234567", QByteArray("1234567\x01")},
        {"12345678", QByteArray("12345678\x02\x02")},
        {"", ""},
        {"\x02", QByteArray("\x02\x01")},  // a document ending in a padding value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document.toHex().toStdString());
        EXPECT_EQ(PadUChk(c.document), c.stored);
        EXPECT_EQ(UnpadUChk(c.stored), c.document);
    }
}

TEST(UChkPadding, StoredValuesWithoutPaddingAreTakenUnchanged) {
    // None of these ends in valid padding. They are odd lengths, an even value ending in an
    // ordinary byte, and a pair of 0x03, which is no padding count. So unpadding returns them as
    // they are.
    for (const QByteArray& stored : {QByteArray("1234567"), QByteArray("1234\x02"),
                                     QByteArray("123456"), QByteArray("1234\x03\x03")}) {
        SCOPED_TRACE(stored.toHex().toStdString());
        EXPECT_EQ(UnpadUChk(stored), stored);
    }
}

TEST(UpdateDocument, OpensOnlyWithTheKeyItWasSignedWith) {
    const QByteArray document = SignUpdateDocument(kIni, kProjectKey);
    EXPECT_EQ(OpenUpdateDocument(document, kProjectKey), kIni);
    // A different key or an empty key rejects the document instead of returning any text.
    EXPECT_EQ(OpenUpdateDocument(document, kOtherKey), std::nullopt);
    EXPECT_EQ(OpenUpdateDocument(document, QByteArray()), std::nullopt);
    // A line end added or lost on the way does not matter; the tag line is the last one.
    EXPECT_EQ(OpenUpdateDocument(document.chopped(1), kProjectKey), kIni);
    EXPECT_EQ(OpenUpdateDocument(document.chopped(1) + "\r\n", kProjectKey), kIni);
}

TEST(UpdateDocument, AnyChangeBreaksIt) {
    const QByteArray document = SignUpdateDocument(kIni, kProjectKey);
    // The forged FileID keeps the original tag, so only the tag check can catch it.
    QByteArray higherId = document;
    higherId.replace("FileID=42", "FileID=92");
    QByteArray otherTag = document;
    // This flips the character before the final line break between 'a' and 'b', so the tag differs
    // in exactly one place whatever it held.
    otherTag[otherTag.size() - 2] = otherTag[otherTag.size() - 2] == 'a' ? 'b' : 'a';
    const QByteArray cases[] = {
        higherId,
        otherTag,
        kIni,                                // no tag at all
        document.left(document.size() - 3),  // tag cut short
        "[Data]\nFileID=1\n" + document,     // text before the signed part
        document + "FileID=99\n",            // a line after the tag
        QByteArray(),
        "\n",
    };
    for (const QByteArray& forged : cases) {
        SCOPED_TRACE(forged.toStdString());
        EXPECT_EQ(OpenUpdateDocument(forged, kProjectKey), std::nullopt);
    }
}

TEST(UpdateDocument, SignerPutsTheTagOnALineOfItsOwn) {
    // The input has no final line break. The signer adds one, and opening returns the text with
    // it.
    const QByteArray document = SignUpdateDocument("[Data]\nFileID=7", kProjectKey);
    EXPECT_TRUE(document.startsWith("[Data]\nFileID=7\n"));
    EXPECT_EQ(OpenUpdateDocument(document, kProjectKey), "[Data]\nFileID=7\n");
}

TEST(ParseUpdInfo, ReadsTheDataSectionWithItsDefaults) {
    const std::optional<TUpdInfo> full =
        ParseUpdInfo(SignUpdateDocument(kIni, kProjectKey), kProjectKey);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->FileID, 42);
    EXPECT_EQ(full->FileVer, "3.1");
    EXPECT_EQ(full->ProgActVer, "2026.12.15.1");
    EXPECT_EQ(full->UpdPageURL, "https://x.test/u");

    const std::optional<TUpdInfo> empty =
        ParseUpdInfo(SignUpdateDocument("[Other]\nFileID=5\n", kProjectKey), kProjectKey);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->FileID, 0);
    EXPECT_EQ(empty->FileVer, "----");
    EXPECT_EQ(empty->ProgActVer, "----");
    EXPECT_EQ(empty->UpdPageURL, "----");

    // An unsigned document gives nothing at all, not defaults.
    EXPECT_FALSE(ParseUpdInfo(kIni, kProjectKey));
}

TEST(ParseUpdInfo, FileIdIsASigned64BitDecimalOrZero) {
    struct Case {
        const char* value;
        qint64 fileId;
    };
    // Values are trimmed and read as decimal only. The largest qint64 passes, while one more, a
    // trailing letter, a hex prefix and empty text each give 0.
    const Case cases[] = {
        {"9223372036854775807", 9223372036854775807LL},
        {"-3", -3},
        {" 17 ", 17},
        {"9223372036854775808", 0},  // out of range
        {"12abc", 0},
        {"0x1F", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::optional<TUpdInfo> info = ParseUpdInfo(
            SignUpdateDocument(QByteArray("[data]\nfileid=") + c.value + "\n", kProjectKey),
            kProjectKey);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->FileID, c.fileId);
    }
}

}  // namespace
}  // namespace rxwi
