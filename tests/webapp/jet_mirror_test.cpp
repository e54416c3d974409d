// Reading an Access file into its SQLite mirror: types, re-reading, failed reads, writes.
#include "webapp/jet_mirror.h"

#include "access_fixtures.h"
#include "qt_printers.h"
#include "webapp/access_date_time.h"
#include "webapp/database_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <mdbtools.h>

#include <chrono>
#include <filesystem>

namespace rxwi {
namespace {

TEST(AccessDateTimeText, IsIsoTextInTimeOrder) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "1899-12-30T00:00:00"},
        {45352.375, "2024-03-01T09:00:00"},
        {45296.0 + 9.0 / 24 + 1.0 / 86400, "2024-01-05T09:00:01"},
        {45352.5 + 0.25 / 86400, "2024-03-01T12:00:00.250"},
        // A hair below midnight rounds to the next day, not to a time of 24:00.
        {45352.9999999999, "2024-03-02T00:00:00"},
        // Before 1899-12-30 the fraction still counts forward from midnight.
        {-1.25, "1899-12-29T06:00:00"},
        {-657434.0, "0100-01-01T00:00:00"},
        {2958465.0 + 86399.0 / 86400, "9999-12-31T23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccessDateTimeText(c.value), c.text) << c.value;
    }
}

// Stores bytes in DBInfo.UChk of the file's one DBInfo record, in the row itself as Access
// keeps a small OLE object, with declaredSize in the object's header. libmdb writes it.
void StoreUpdateDocument(const QString& path, const QByteArray& bytes, quint32 declaredSize) {
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_WRITABLE);
    ASSERT_NE(mdb, nullptr);
    ASSERT_NE(mdb_read_catalog(mdb, MDB_TABLE), nullptr);
    char name[] = "DBInfo";
    MdbTableDef* table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    ASSERT_NE(table, nullptr);
    mdb_read_columns(table);
    mdb_rewind_table(table);
    ASSERT_EQ(mdb_fetch_row(table), 1);
    int start = 0;
    size_t size = 0;
    ASSERT_EQ(mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size), 0);
    MdbField fields[MDB_MAX_COLS];
    const int count = mdb_crack_row(table, start & 0x1fff, size, fields);
    // An inline object: its size with the top bit set, eight more header bytes, the bytes.
    QByteArray value(MDB_MEMO_OVERHEAD, '\0');
    qToLittleEndian<quint32>(declaredSize | 0x80000000u, value.data());
    value += bytes;
    for (int i = 0; i < count; ++i) {
        if (fields[i].colnum == 1) {  // UChk
            fields[i].value = value.data();
            fields[i].siz = int(value.size());
            fields[i].is_null = 0;
        }
    }
    unsigned char row[MDB_PGSIZE];
    const int rowSize = mdb_pack_row(table, row, count, fields);
    EXPECT_EQ(mdb_replace_row(table, int(table->cur_row) - 1, row, rowSize), 0);
    mdb_free_tabledef(table);
    mdb_close(mdb);
}

// An in-memory SQLite connection of the test's own, with the mirror of a copy of a fixture.
class Mirror : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("rmntx.mdb");
        WriteBytes(path_, FixtureBytes(kSmallAccessDatabase));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kConnection);
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
    }

    void TearDown() override {
        mirror_.reset();
        QSqlDatabase::removeDatabase(kConnection);
    }

    JetMirror& MakeMirror() {
        mirror_ = std::make_unique<JetMirror>(path_, kConnection, [this] {
            ++pauses_;
            if (onPause_) {
                onPause_();
            }
        });
        return *mirror_;
    }

    // The first column of every row of sql, as text; "null" for SQL NULL.
    QStringList Column(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(kConnection));
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        QStringList values;
        while (query.next()) {
            values << (query.isNull(0) ? QStringLiteral("null") : query.value(0).toString());
        }
        return values;
    }

    // Moves the file's modification time an hour back, as for a file nobody has touched.
    void AgeFile() {
        const std::filesystem::path file(path_.toStdString());
        std::filesystem::last_write_time(
            file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
    }

    static constexpr char kConnection[] = "jet mirror test";
    QTemporaryDir folder_;
    QString path_;
    std::unique_ptr<JetMirror> mirror_;
    int pauses_ = 0;
    std::function<void()> onPause_;
};

TEST_F(Mirror, KeepsTheValuesAndTypesOfTheFile) {
    EXPECT_TRUE(MakeMirror().Refresh());
    EXPECT_EQ(Column("SELECT typeof(DvcID) || ' ' || N || ' ' || Dt FROM Dvc WHERE DvcID IN (1, 6) "
                     "ORDER BY DvcID"),
              QStringList({"integer 57 2024-01-05T09:00:00", "integer 52 2022-08-19T09:00:00"}));
    // NULL and the empty text stay apart; a memo keeps its line break.
    EXPECT_EQ(Column("SELECT quote(FDmgNm) FROM Dvc WHERE DvcID IN (1, 2, 4) ORDER BY DvcID"),
              QStringList({"'Пробит конденсатор\nЗамена'", "NULL", "''"}));
    EXPECT_EQ(Column("SELECT quote(DvcTp) || ' ' || quote(Brnd) || ' ' || quote(LSts) FROM Dvc "
                     "WHERE DvcID = 3"),
              QStringList({"NULL NULL NULL"}));
    EXPECT_EQ(Column("SELECT quote(Prc) FROM Dvc WHERE DvcID IN (1, 2) ORDER BY DvcID"),
              QStringList({"1500", "NULL"}));
    EXPECT_EQ(Column("SELECT UsrNm || ' ' || typeof(Enabled) || ' ' || Enabled FROM Usr "
                     "ORDER BY UsrID"),
              QStringList({"Иванов integer 1", "Петров integer 0", "admin integer 1",
                           "<Мастер & Co> integer 1"}));
    EXPECT_EQ(Column("SELECT DBVer || ' ' || typeof(UChk) || ' ' || typeof(UChkDt) FROM DBInfo"),
              QStringList({"3 null null"}));
    // Repair numbers compare as in Access, without regard to case; user names exactly.
    EXPECT_EQ(Column("SELECT DvcID FROM Dvc WHERE N = 'ab'"), QStringList({"2"}));
    EXPECT_EQ(Column("SELECT UsrID FROM Usr WHERE UsrNm = 'ADMIN'"), QStringList());
}

TEST_F(Mirror, ReadsTheFileAgainOnlyWhenItChanged) {
    AgeFile();
    JetMirror& mirror = MakeMirror();
    EXPECT_TRUE(mirror.Refresh());
    EXPECT_FALSE(mirror.Refresh());

    WriteBytes(path_, FixtureBytes(kLargeAccessDatabase));
    EXPECT_TRUE(mirror.Refresh());
    EXPECT_EQ(Column("SELECT DvcID FROM Dvc WHERE N = '20999'"), QStringList({"20006"}));
    // Changed within the last second: it may change again unseen in the same clock tick.
    EXPECT_TRUE(mirror.Refresh());
    AgeFile();
    EXPECT_TRUE(mirror.Refresh());
    EXPECT_FALSE(mirror.Refresh());
    EXPECT_EQ(pauses_, 0);
}

TEST_F(Mirror, ReadThatFailsIsTriedAgain) {
    JetMirror& mirror = MakeMirror();
    const QByteArray whole = FixtureBytes(kSmallAccessDatabase);
    WriteBytes(path_, whole.left(whole.size() / 2));
    // The writer finishes while the reader waits.
    onPause_ = [&] { WriteBytes(path_, whole); };
    EXPECT_TRUE(mirror.Refresh());
    EXPECT_EQ(pauses_, 1);
    EXPECT_EQ(Column("SELECT count(*) FROM Dvc"), QStringList({"6"}));
}

TEST_F(Mirror, FileThatCannotBeReadLeavesTheLastGoodRead) {
    JetMirror& mirror = MakeMirror();
    ASSERT_TRUE(mirror.Refresh());
    const QByteArray whole = FixtureBytes(kSmallAccessDatabase);
    const struct {
        QByteArray content;
        const char* error;
    } cases[] = {
        {whole.left(150000), "is not a whole number of pages long"},
        // Cut at a page boundary, libmdb itself reads no row of Dvc and says nothing.
        {whole.left(44 * 4096), "table Dvc: 0 of 6 rows could be read"},
        {"not an Access file", "cannot be opened as an Access database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        WriteBytes(path_, c.content);
        pauses_ = 0;
        try {
            mirror.Refresh();
            ADD_FAILURE() << "no error raised";
        } catch (const DatabaseError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("Cannot read " + path_.toStdString() + ": ", 0), 0) << message;
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
        EXPECT_EQ(pauses_, 2);
        EXPECT_EQ(Column("SELECT count(*) FROM Dvc"), QStringList({"6"}));
        EXPECT_EQ(Column("SELECT count(*) FROM Usr"), QStringList({"4"}));
    }

    ASSERT_TRUE(QFile::remove(path_));
    EXPECT_THROW(mirror.Refresh(), DatabaseError);
}

// The update check keeps its document in DBInfo.UChk, an OLE object.
TEST_F(Mirror, ReadsTheUpdateDocumentInDBInfoWhole) {
    JetMirror& mirror = MakeMirror();
    for (const QByteArray& document : {QByteArray("\x00\x01[Data]\r\nFileID=7\x02", 20),
                                       QByteArray(), QByteArray(2000, '\xfe')}) {
        SCOPED_TRACE(document.size());
        StoreUpdateDocument(path_, document, quint32(document.size()));
        ASSERT_TRUE(mirror.Refresh());
        EXPECT_EQ(Column("SELECT hex(UChk) || ' ' || typeof(UChk) FROM DBInfo"),
                  QStringList(QString::fromLatin1(document.toHex().toUpper()) + " blob"));
    }

    // An object shorter than its header says was not read whole.
    StoreUpdateDocument(path_, "FileID=7", 20);
    try {
        mirror.Refresh();
        ADD_FAILURE() << "no error raised";
    } catch (const DatabaseError& e) {
        EXPECT_NE(
            std::string(e.what()).find("table DBInfo: an object of column UChk cannot be read"),
            std::string::npos)
            << e.what();
    }
}

// A write would be lost at the next read; it must fail instead.
TEST_F(Mirror, RefusesWrites) {
    ASSERT_TRUE(MakeMirror().Refresh());
    QSqlQuery query(QSqlDatabase::database(kConnection));
    EXPECT_FALSE(query.exec("UPDATE DBInfo SET UChk = x'01', UChkDt = '2024-01-01T00:00:00'"));
    EXPECT_NE(query.lastError().text().indexOf("readonly"), -1)
        << query.lastError().text().toStdString();
    EXPECT_FALSE(query.exec("INSERT INTO Usr (UsrNm) VALUES ('intruder')"));
    EXPECT_EQ(Column("SELECT count(*) FROM Usr"), QStringList({"4"}));
}

}  // namespace
}  // namespace rxwi
