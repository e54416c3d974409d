/*
 * Drives HandleWebRequest with POST bodies through a WebAppContext holding one stored page, a
 * temporary Remontix folder and a clock the test can move. A body made of an "RprID=" line and a
 * JPEG base64 data line saves the decoded bytes under Files/Rpr/<id>/, named from the clock; any
 * other body is answered with the stored index page and writes nothing. A second fixture wires the
 * context to a real data module over a demo database built once per suite and checks the one-line
 * FindRprN lookup. Post runs each request synchronously and gathers status, headers, body, log
 * kind and status text into a Reply.
 */
#include "webapp/dispatcher.h"

#include "demo_database.h"
#include "qt_printers.h"
#include "webapp/frm_dm.h"
#include "webapp_fakes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace rxwi {
namespace {

// The page every rejected body must get back byte for byte.
const QByteArray kPage = "<html>photo page</html>\n";
const QDateTime kNow(QDate(2023, 10, 18), QTime(14, 5, 9, 42));
// The name follows kNow down to the millisecond in its last three digits; one millisecond later it
// ends in 043 instead of 042.
const QString kPhotoName = "wi_2023-10-18 14-05-09 042.jpg";
// The data line must start with exactly this; a PNG data prefix is rejected.
const QByteArray kImagePrefix = "IMAGE DATA:data:image/jpeg;base64,";

struct Reply {
    int status = 0;
    QByteArrayList headers;
    QByteArray body;
    TLogEventType kind = hletUnknown;
    QString statusText;
};

// kind starts as hletInfo so tests see whether the handler changed it, as it does to hletError on
// failure.
Reply Post(const WebAppContext& context, const QByteArray& body) {
    DirectSyncCaller sender;
    Reply r;
    r.kind = hletInfo;
    r.status = HandleWebRequest(context, sender, "POST", "/", r.headers, body, r.body, r.kind,
                                r.statusText);
    return r;
}

// Builds the only body shape that is saved: the id line, LF, then the prefix and the image in
// base64.
QByteArray UploadBody(const QByteArray& id, const QByteArray& image) {
    return "RprID=" + id + "\n" + kImagePrefix + image.toBase64();
}

// Every file below root, as paths relative to it.
QStringList FilesBelow(const QString& root) {
    QStringList files;
    // Hidden files are listed too, so a dot-named leftover would also show up.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A missing file reads as "<missing>" rather than empty, so it cannot pass for an expected
    // empty image.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class PhotoUpload : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // Only index.htm is stored; Now reads now_ at each call, so tests can move the clock
        // between posts.
        context_.FindStream = StorageOf({{"index.htm", kPage}});
        context_.RemontixFolder = root_.path();
        context_.Now = [this] { return now_; };
    }

    QString PhotoPath(const QString& id) const {
        return root_.filePath("Files/Rpr/" + id + "/" + kPhotoName);
    }

    QTemporaryDir root_;
    WebAppContext context_;
    QDateTime now_ = kNow;
};

TEST_F(PhotoUpload, SavesTheExactBytesInTheJobFolder) {
    QByteArray image;
    // All 256 byte values, zero and line-break bytes included, must come back unchanged.
    for (int b = 0; b < 256; ++b) {
        image.append(static_cast<char>(b));
    }
    // The folder is the id read as a 32-bit integer: leading zeros, a plus sign and leading blanks
    // drop, "-0" becomes 0, and both int limits are accepted.
    const struct {
        QByteArray id;
        QString folder;
    } cases[] = {
        {"007", "7"},
        {"-5", "-5"},
        {"+12", "12"},
        {"  42", "42"},
        {"-0", "0"},
        {"2147483647", "2147483647"},
        {"-2147483648", "-2147483648"},
    };
    QStringList expectedFiles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const Reply r = Post(context_, UploadBody(c.id, image));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers, QByteArrayList{"Content-type: Text/HTML"});
        EXPECT_EQ(r.body, "File " + kPhotoName.toUtf8() + " saved.\r\n");
        EXPECT_EQ(r.statusText, "File " + kPhotoName + " saved.");
        EXPECT_EQ(r.kind, hletInfo);
        EXPECT_EQ(ReadFile(PhotoPath(c.folder)), image);
        // Each case writes into its own folder, so the expected list grows with every case and the
        // final comparison covers all of them.
        expectedFiles << "Files/Rpr/" + c.folder + "/" + kPhotoName;
    }
    expectedFiles.sort();
    // Nothing else, no left-over temporary file either.
    EXPECT_EQ(FilesBelow(root_.path()), expectedFiles);
}

TEST_F(PhotoUpload, DecodesBase64LenientlyAndIgnoresLaterLines) {
    // Decoding ends at the first line break after the data line, so the CR LF case keeps only
    // "ABC".
    const struct {
        QByteArray body;
        QByteArray saved;
    } cases[] = {
        {"RprID=1\n" + kImagePrefix + "QU JD!RA==", "ABCD"},  // blanks, "!", "=" are skipped
        {"RprID=1\r\n" + kImagePrefix + "QUJD\r\nnot part of it", "ABC"},
        {"RprID=1\n" + kImagePrefix + "QUJ", "AB"},  // unpadded tail
        {"RprID=1\n" + kImagePrefix, ""},            // empty image: an empty file is saved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const Reply r = Post(context_, c.body);
        EXPECT_EQ(r.statusText, "File " + kPhotoName + " saved.");
        EXPECT_EQ(ReadFile(PhotoPath("1")), c.saved);
    }
}

// Both uploads for job 3 carry the same clock value and so the same name; the second replaces the
// first, and the file holds "second".
TEST_F(PhotoUpload, SameMillisecondLeavesTheLaterPhoto) {
    Post(context_, UploadBody("3", "first"));
    Post(context_, UploadBody("3", "second"));
    now_ = kNow.addMSecs(1);
    Post(context_, UploadBody("4", "third"));

    EXPECT_EQ(
        FilesBelow(root_.path()),
        QStringList({"Files/Rpr/3/" + kPhotoName, "Files/Rpr/4/wi_2023-10-18 14-05-09 043.jpg"}));
    EXPECT_EQ(ReadFile(PhotoPath("3")), "second");
}

TEST_F(PhotoUpload, OtherBodiesGetThePageAndWriteNothing) {
    const QByteArray jpeg = kImagePrefix + "QUJD";
    // Rejected: text, a PNG, values just beyond the int range either way, a trailing blank (unlike
    // leading blanks), an empty id, a bare sign, hex, path pieces, a lower-case field name, and
    // bodies with no data line, a blank line before it, or no id line.
    const QByteArray bodies[] = {
        "RprID=abc\n" + jpeg,
        "RprID=12\nIMAGE DATA:data:image/png;base64,QUJD",
        "RprID=2147483648\n" + jpeg,
        "RprID=-2147483649\n" + jpeg,
        "RprID=99999999999999999999\n" + jpeg,
        "RprID=12 \n" + jpeg,
        "RprID=\n" + jpeg,
        "RprID=-\n" + jpeg,
        "RprID=1 2\n" + jpeg,
        "RprID=0x10\n" + jpeg,
        "RprID=../../x\n" + jpeg,
        "RprID=7/../../x\n" + jpeg,
        "rprid=12\n" + jpeg,
        "RprID=12",
        "RprID=12\n\n" + jpeg,
        jpeg,
        "",
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        const Reply r = Post(context_, body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers, QByteArrayList{"Content-type: Text/HTML"});
        EXPECT_EQ(r.body, kPage);
        EXPECT_EQ(r.statusText, "index.htm");
    }
    // Not even the Files folder may be created for a rejected body.
    EXPECT_EQ(FilesBelow(root_.path()), QStringList());
    EXPECT_FALSE(QDir(root_.filePath("Files")).exists());
}

TEST_F(PhotoUpload, FolderThatCannotBeCreatedIsAnsweredWithAnError) {
    // A file where the Remontix folder should be: no folder can be made below it.
    const QString blocker = root_.filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // With and without a trailing separator the message is the same, so the separator is not
    // doubled; note the two blanks after "Error:" and the separator at the end.
    for (const QString& folder : {blocker, blocker + QDir::separator()}) {
        context_.RemontixFolder = folder;
        const Reply r = Post(context_, UploadBody("7", "x"));
        const QChar sep = QDir::separator();
        const QString expected = "Error:  Cannot create directory " + blocker + sep + "Files" +
                                 sep + "Rpr" + sep + "7" + sep;
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, expected.toUtf8() + "\r\n");
        EXPECT_EQ(r.statusText, expected);
        EXPECT_EQ(r.kind, hletError);
    }
}

TEST_F(PhotoUpload, FileThatCannotBeWrittenIsAnsweredWithAnError) {
    // A folder in the way of the photo's file name.
    ASSERT_TRUE(QDir().mkpath(PhotoPath("7")));
    const Reply r = Post(context_, UploadBody("7", "x"));
    const QString prefix = "Error: Cannot save file " + kPhotoName + ". ";
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.statusText.startsWith(prefix)) << r.statusText.toStdString();
    // The system's reason must follow the fixed prefix, and the body is that same text plus CR LF.
    EXPECT_GT(r.statusText.size(), prefix.size()) << "the system's reason is missing";
    EXPECT_EQ(r.body, r.statusText.toUtf8() + "\r\n");
    EXPECT_EQ(r.kind, hletError);
    // FilesBelow lists files only, so the blocking folder does not count and no partial file may
    // remain.
    EXPECT_EQ(FilesBelow(root_.path()), QStringList());
}

// Lookups against the demo database, run through the real data module.
class RepairLookup : public testing::Test {
  protected:
    // The demo database is built once for the whole suite in a static folder; each test only
    // connects its own data module to it.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<QTemporaryDir>();
        MakeDemoDatabase(folder_->filePath("rmntx.mdb"), 20);
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        dm_.ConnectDatabase(folder_->filePath("rmntx.mdb"));
        context_.FindStream = StorageOf({{"index.htm", kPage}});
        // Routes the dispatcher's database operations to this test's data module.
        context_.RunDbOperation = [this](SyncCaller& s, TDbOperation op, const QVariant& v) {
            return dm_.RunDbOperation(s, op, v);
        };
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    TDM dm_;
    WebAppContext context_;
};

TEST_F(RepairLookup, AnswersTheDvcIdOrNull) {
    // The value is percent-decoded ("%41%42" is "AB", the broken "5%2" gives "52"), "+" stays a
    // plus, one trailing LF or CR LF is allowed, and the number is compared as text.
    const struct {
        QByteArray body;
        QByteArray answer;
        QString statusText;
    } cases[] = {
        {"FindRprN=57", "1", "Find repair (57) = 1"},
        {"FindRprN=57\n", "1", "Find repair (57) = 1"},
        {"FindRprN=57\r\n", "1", "Find repair (57) = 1"},
        {"FindRprN=%41%42", "2", "Find repair (AB) = 2"},
        {"FindRprN=5%2", "6", "Find repair (52) = 6"},
        {"FindRprN=77", "4", "Find repair (77) = 4"},  // two jobs share it: the first row
        {"FindRprN=1000", "7", "Find repair (1000) = 7"},
        {"FindRprN=99999", "null", "Find repair (99999) = null"},
        {"FindRprN=057", "null", "Find repair (057) = null"},  // compared as text
        {"FindRprN=5+7", "null", "Find repair (5+7) = null"},
        {"FindRprN=", "null", "Find repair () = null"},
        {"FindRprN=' OR 1=1 --", "null", "Find repair (' OR 1=1 --) = null"},
        {"FindRprN=%D0%96", "null", "Find repair (Ж) = null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const Reply r = Post(context_, c.body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.headers, QByteArrayList{"Content-type: Text/HTML"});
        EXPECT_EQ(r.body, c.answer + "\r\n");
        EXPECT_EQ(r.statusText, c.statusText);
        EXPECT_EQ(r.kind, hletInfo);
    }
}

// A second line (even an empty one), a lower-case field name or a leading blank makes the body no
// lookup, and the index page is served instead.
TEST_F(RepairLookup, MoreThanOneLineIsNoLookup) {
    for (const QByteArray& body : {QByteArray("FindRprN=57\n\n"), QByteArray("FindRprN=57\nx"),
                                   QByteArray("findrprn=57"), QByteArray(" FindRprN=57")}) {
        SCOPED_TRACE(body.toStdString());
        const Reply r = Post(context_, body);
        EXPECT_EQ(r.body, kPage);
        EXPECT_EQ(r.statusText, "index.htm");
    }
}

}  // namespace
}  // namespace rxwi
