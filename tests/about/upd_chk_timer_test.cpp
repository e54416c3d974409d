// The update check: its timer, its runs against a loopback update service, and what it keeps
// in DBInfo.
#include "about/upd_chk_timer.h"
#include "about/dm_db_info.h"
#include "about/thr_load_upd_data_from_site.h"
#include "about/tmp_db_info.h"
#include "about/uchk_padding.h"
#include "about/update_document.h"
#include "demo_database.h"
#include "test_key.h"
#include "update_service.h"
#include "webapp/frm_dm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace rxwi {
namespace {

using test::kOtherKey;
using test::kProjectKey;
using namespace std::chrono_literals;

// Passed to every check as the program version. The request line test expects it after "wis." in
// p4.
const QString kVersion = QStringLiteral("2026.12.15.1");

// A signed document with the given FileID; odd picks the parity of its length.
QByteArray Document(qint64 fileId, bool odd = true, const QByteArray& key = kProjectKey) {
    // FileID here is what CurFileID reports once the document is taken over.
    const QByteArray ini = "[Data]\nFileID=" + QByteArray::number(fileId) + "\nFileVer=1.0\n";
    const QByteArray document = SignUpdateDocument(ini, key);
    // When signing the plain INI gives the wrong parity, the INI is lengthened by an odd number of
    // bytes and signed again. That second result is returned without a further parity check.
    if ((document.size() % 2 != 0) == odd) {
        return document;
    }
    return SignUpdateDocument(ini + "X=12\n", key);  // five bytes more
}

// Gives an empty array when the file cannot be opened, so a failed read still yields a comparable
// value.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A dataset that counts its reads and may refuse writes, as a read-only database does.
class CountingDBInfo : public TTmpDBInfo {
  public:
    // Counting reads lets a test prove that exactly one read-back followed a refused write.
    std::optional<TUpdRecord> Read() override {
        ++reads;
        return TTmpDBInfo::Read();
    }
    // Throwing here copies a read-only database. The check under test has to swallow this and
    // still end its run.
    void Write(const std::optional<QByteArray>& uchk, const QDateTime& uchkDt) override {
        if (refuseWrites) {
            throw std::runtime_error("attempt to write a readonly database");
        }
        TTmpDBInfo::Write(uchk, uchkDt);
    }
    int reads = 0;
    bool refuseWrites = false;
};

class UpdateCheck : public testing::Test {
  protected:
    // The clock lambda reads now_ on every call, so a test moves time by changing now_. The draw
    // lambda records each count it is asked for and returns draw_. An empty host is used where no
    // request should leave.
    std::unique_ptr<TObjUpdChkTimer> MakeCheck(const QString& host,
                                               const QString& exeName = "/opt/rxwi/rxwi",
                                               const QByteArray& key = kProjectKey) {
        return std::make_unique<TObjUpdChkTimer>(
            MakeUpdChkSettings(host, key), kVersion, [this] { return now_; },
            [this](int count) {
                drawCounts_.insert(count);
                return draw_;
            },
            [exeName] { return exeName; });
    }

    // Starts a run and waits until it has ended.
    static bool RunCheck(TObjUpdChkTimer& check, bool download) {
        QSignalSpy ended(&check, &TObjUpdChkTimer::RunEnded);
        check.StartCheck(download);
        // Waits up to ten seconds while running this thread's event loop, which the loopback
        // service needs in order to answer.
        return ended.wait(10000);
    }

    static qsizetype RunsStarted(const TObjUpdChkTimer& check) {
        // WaitForRuns treats zero as every run having ended, so the object of a finished run must
        // no longer be among the check's children.
        return check.findChildren<TThrLoadUpdDataFromSite*>().size();
    }

    static bool WaitForRuns(TObjUpdChkTimer& check) {
        return QTest::qWaitFor([&] { return RunsStarted(check) == 0; }, 10000);
    }

    // A fixed UTC instant. Stored UChkDt strings are compared against it in UTC.
    QDateTime now_{QDate(2030, 1, 2), QTime(3, 4, 5), QTimeZone::utc()};
    // draw_ is the index handed to the check; drawCounts_ collects every range size the check
    // asked for.
    int draw_ = 0;
    std::set<int> drawCounts_;
    test::UpdateService service_;
};

TEST_F(UpdateCheck, TimerIntervalIsTenToFiftyMinutesInStepsOfFive) {
    auto check = MakeCheck(QString());
    EXPECT_FALSE(check->Timer.isActive());  // created stopped
    // The single draw over nine values happens at construction, before any tick.
    EXPECT_EQ(drawCounts_, std::set<int>{9});
    for (int k = 0; k <= 8; ++k) {
        draw_ = k;
        check->TimerTick();
        // The interval is ten minutes plus five per index; for example, draw 3 gives 10 + 15 = 25
        // minutes, and draw 8 gives 50.
        EXPECT_EQ(check->Timer.intervalAsDuration(), 10min + k * 5min) << k;
        EXPECT_TRUE(check->Timer.isActive());
    }

    std::set<int> drawn;
    // With 2000 draws, the default generator must hit each of 0 to 8 and nothing outside that
    // range.
    for (int i = 0; i < 2000; ++i) {
        drawn.insert(TObjUpdChkTimer::DefaultRandomIndex(9));
    }
    EXPECT_EQ(drawn, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(UpdateCheck, ACheckIsDueTwelveHoursAfterTheLastOne) {
    struct Case {
        std::chrono::minutes sinceLastCheck;
        bool due;
    };
    // Exactly twelve hours is due, and one minute less is not. A last check an hour in the future
    // is not due, and thirty days is.
    const Case cases[] = {{11h + 59min, false}, {12h, true}, {-1h, false}, {30 * 24h, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceLastCheck.count());
        TTmpDBInfo dbInfo;
        auto check = MakeCheck(service_.Host());
        // For the -1 h case, lastCheck lies one hour after now_.
        const QDateTime lastCheck = now_.addSecs(-std::chrono::seconds(c.sinceLastCheck).count());
        dbInfo.Write(PadUChk(Document(5)), lastCheck);
        // Attaching reads the stored record, so LastCheck already shows UChkDt before any tick.
        check->UpdChkAttachDB(dbInfo);
        EXPECT_EQ(check->LastCheck(), lastCheck);

        check->TimerTick();
        // A run started by a tick is visible at once as a child of the check.
        EXPECT_EQ(RunsStarted(*check), c.due ? 1 : 0);
        // Each case lets its run end before detaching and destroying the check.
        ASSERT_TRUE(WaitForRuns(*check));
        check->UpdChkDetachDB();
    }
    // Only the 12 h and 30-day cases reach the service.
    EXPECT_EQ(service_.RequestLines.size(), 2);
}

TEST_F(UpdateCheck, NoDownloadWhileNoOpenDatabaseIsAttached) {
    TDM closedDm;
    TDMDBInfo closed(closedDm);
    TTmpDBInfo open;
    auto check = MakeCheck(service_.Host());
    check->UpdChkDetachDB();  // start-up: LastCheck is never, so a check would be due
    EXPECT_TRUE(check->Timer.isActive());
    check->TimerTick();
    EXPECT_EQ(RunsStarted(*check), 0);

    // A TDMDBInfo over a TDM that has no database connected.
    check->UpdChkAttachDB(closed);  // attached, but its database is not open
    check->TimerTick();
    EXPECT_EQ(RunsStarted(*check), 0);

    check->UpdChkAttachDB(open);  // a server start and stop
    check->UpdChkDetachDB();
    check->TimerTick();
    EXPECT_EQ(RunsStarted(*check), 0);
    // None of the three ticks reached the service.
    EXPECT_TRUE(service_.RequestLines.isEmpty());
}

TEST_F(UpdateCheck, StoredDocumentIsTakenOverOnlyWhenItOpens) {
    struct Case {
        const char* what;
        QByteArray stored;
        qint64 curFileId;
    };
    const QByteArray odd = Document(11, true);
    const QByteArray even = Document(12, false);
    // A padded document and an odd one without padding are both read. An even one without padding
    // is taken whole. A wrong key or an empty record leaves CurFileID at 0.
    const Case cases[] = {
        {"padded", PadUChk(odd), 11},
        {"odd length, read whole", odd, 11},
        {"even length without padding", even, 12},
        {"signed with another key", PadUChk(Document(13, true, kOtherKey)), 0},
        {"empty", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTmpDBInfo dbInfo;
        auto check = MakeCheck(QString());
        dbInfo.Write(c.stored, now_);
        EXPECT_EQ(check->LoadStoredUpdInfo(dbInfo), c.curFileId != 0);
        EXPECT_EQ(check->CurFileID(), c.curFileId);
        // LastCheck is set from UChkDt only when the document is taken over as well.
        EXPECT_EQ(check->LastCheck().isValid(), c.curFileId != 0);
    }

    TTmpDBInfo dbInfo;
    auto check = MakeCheck(QString());
    dbInfo.Write(PadUChk(odd), now_);
    ASSERT_TRUE(check->LoadStoredUpdInfo(dbInfo));
    // A damaged record read after a good one returns false. It keeps the earlier FileID and time,
    // not the newer UChkDt.
    dbInfo.Write(QByteArray("damaged"), now_.addDays(1));
    EXPECT_FALSE(check->LoadStoredUpdInfo(dbInfo));
    EXPECT_EQ(check->CurFileID(), 11);
    EXPECT_EQ(check->LastCheck(), now_);
}

TEST_F(UpdateCheck, RequestLineCarriesTheProgramFolder) {
    struct Case {
        QString exeName;
        QByteArray p5;
    };
    // p5 is the executable's folder with its trailing slash. A space becomes '_', while '&', '#'
    // and non-ASCII letters appear percent-encoded as UTF-8.
    const Case cases[] = {
        {"/opt/rxwi/rxwi", "/opt/rxwi/"},
        {"/srv/Remontix Web/rxwi", "/srv/Remontix_Web/"},
        {"/srv/Ремонт & Co #1/rxwi", "/srv/%D0%A0%D0%B5%D0%BC%D0%BE%D0%BD%D1%82_%26_Co_%231/"},
        // Qt's HTTP client writes a backslash in a query as %5C, which decodes to the same.
        {"/srv/a\\b/rxwi", "/srv/a%5Cb/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeName.toStdString());
        service_.RequestLines.clear();
        auto check = MakeCheck(service_.Host(), c.exeName);
        ASSERT_TRUE(RunCheck(*check, true));
        ASSERT_EQ(service_.RequestLines.size(), 1);
        // The whole request line is compared, so a change to any other parameter breaks every
        // case.
        EXPECT_EQ(service_.RequestLines[0].toStdString(),
                  ("GET /upd_chk2.php?p3=-&p4=wis.2026.12.15.1&p5=" + c.p5 + "&p8=-&p9=0 HTTP/1.1")
                      .toStdString());
    }
}

TEST_F(UpdateCheck, NoRequestWithoutAKeyOrWithoutDownload) {
    // An empty key ends the run without a request, just as a run without download does below.
    auto keyless = MakeCheck(service_.Host(), "/opt/rxwi/rxwi", QByteArray());
    ASSERT_TRUE(RunCheck(*keyless, true));
    auto check = MakeCheck(service_.Host());
    ASSERT_TRUE(RunCheck(*check, false));
    EXPECT_TRUE(service_.RequestLines.isEmpty());
}

TEST_F(UpdateCheck, ARunWithoutDownloadReadsTheStoredRecordBack) {
    CountingDBInfo dbInfo;
    auto check = MakeCheck(service_.Host());
    check->UpdChkAttachDB(dbInfo);
    // Written after attaching, so the values below can only come from the run's own read-back.
    dbInfo.Write(PadUChk(Document(21)), now_);  // stored by another run meanwhile
    ASSERT_TRUE(RunCheck(*check, false));
    EXPECT_EQ(check->CurFileID(), 21);
    EXPECT_EQ(check->LastCheck(), now_);
}

TEST_F(UpdateCheck, AStoreThatFailsIsSwallowedAndTheRecordReadBack) {
    CountingDBInfo dbInfo;
    auto check = MakeCheck(service_.Host());
    dbInfo.refuseWrites = true;
    check->UpdChkAttachDB(dbInfo);
    // Taken after attaching, so the read made by attaching is not counted.
    const int readsBefore = dbInfo.reads;
    service_.Body = Document(8);
    ASSERT_TRUE(RunCheck(*check, true));
    EXPECT_EQ(service_.RequestLines.size(), 1);
    // The refused store is followed by exactly one read. Since nothing was stored, the valid
    // document 8 is not taken over and LastCheck stays invalid.
    EXPECT_EQ(dbInfo.reads, readsBefore + 1);
    EXPECT_EQ(check->CurFileID(), 0);
    EXPECT_FALSE(check->LastCheck().isValid());
}

TEST_F(UpdateCheck, DestructionEndsARequestThatGetsNoAnswer) {
    // The service will read the request and never reply, leaving the run waiting.
    service_.Answer = false;
    auto check = MakeCheck(service_.Host());
    check->StartCheck(true);
    // Waiting for the request line makes sure the run is mid-request when the check is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service_.RequestLines.isEmpty(); }, 10000));
    QElapsedTimer elapsed;
    elapsed.start();
    check.reset();
    EXPECT_LT(elapsed.elapsed(), 5000);  // far below the request's own time-out
}

TEST_F(UpdateCheck, AnAccessDatabaseIsReadButNeverWritten) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("rmntx.mdb");
    ASSERT_TRUE(QFile::copy(RXWI_FIXTURES_DIR "/remontix-jet4-small.mdb", path));
    // The owner can write the copy, so refusing the write is up to the data module rather than the
    // file system.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray original = FileBytes(path);
    TDM dm;
    dm.ConnectDatabase(path);
    TDMDBInfo dbInfo(dm);
    try {
        // A direct write must be refused with a DatabaseError carrying the exact message below.
        dm.WriteDBInfoUChk(QByteArray("x"), now_);
        ADD_FAILURE() << "an Access database took a write";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "DBInfo: the database is open read-only");
    }

    auto check = MakeCheck(service_.Host());
    check->UpdChkAttachDB(dbInfo);
    service_.Body = Document(4);
    ASSERT_TRUE(RunCheck(*check, true));
    EXPECT_EQ(service_.RequestLines.size(), 1);
    EXPECT_EQ(check->CurFileID(), 0);
    // The requested document 4 is neither taken over nor written, and the file keeps every byte.
    EXPECT_TRUE(FileBytes(path) == original);
}

// DBInfo in an SQLite Remontix database, opened by the data module.
class StoredInDBInfo : public UpdateCheck {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("rmntx.mdb");
        // Each test gets a fresh demo database in its own temporary folder.
        MakeDemoDatabase(path_, 0);
    }

    // Runs sql on a connection of its own, as another program would; the rows it returns.
    QList<QVariantList> RunElsewhere(const QString& sql) {
        QList<QVariantList> rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "elsewhere");
            db.setDatabaseName(path_);
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i) {
                    row.append(query.value(i));
                }
                rows.append(row);
            }
        }
        QSqlDatabase::removeDatabase("elsewhere");
        return rows;
    }

    QList<QVariantList> UChkRows() { return RunElsewhere("SELECT UChk, UChkDt FROM DBInfo"); }

    void Attach(TObjUpdChkTimer& check) {
        // The data module is connected before attaching, because attaching to a closed database
        // gives no download.
        dm_.ConnectDatabase(path_);
        check.UpdChkAttachDB(dbInfo_);
    }

    QTemporaryDir folder_;
    QString path_;
    TDM dm_;
    TDMDBInfo dbInfo_{dm_};
};

TEST_F(StoredInDBInfo, FirstSuccessfulRunAddsTheRecord) {
    RunElsewhere("DELETE FROM DBInfo");
    auto check = MakeCheck(service_.Host());
    Attach(*check);
    service_.Body = Document(7, /*odd=*/true);
    // The first successful run inserts the only row into the emptied DBInfo.
    ASSERT_TRUE(RunCheck(*check, true));

    const QList<QVariantList> rows = UChkRows();
    ASSERT_EQ(rows.size(), 1);
    // An odd-length document is stored with one 0x01 byte appended, and its time is written as UTC
    // without a zone.
    EXPECT_EQ(rows[0][0].toByteArray(), service_.Body + '\x01');
    EXPECT_EQ(rows[0][1].toString(), "2030-01-02T03:04:05");  // UTC
    EXPECT_EQ(check->CurFileID(), 7);
    EXPECT_EQ(check->LastCheck(), now_);
}

TEST_F(StoredInDBInfo, OnlyANewerDocumentReplacesTheStoredOne) {
    struct Case {
        qint64 receivedId;
        bool replaced;
    };
    for (const Case c : {Case{7, false}, Case{6, false}, Case{-1, false}, Case{8, true}}) {
        SCOPED_TRACE(c.receivedId);
        RunElsewhere("UPDATE DBInfo SET UChk = NULL, UChkDt = NULL");
        auto check = MakeCheck(service_.Host());
        Attach(*check);
        // Document 7 of even length is held first and is stored with two 0x02 bytes appended.
        const QByteArray held = Document(7, /*odd=*/false);
        service_.Body = held;
        ASSERT_TRUE(RunCheck(*check, true));

        // The second run comes 13 hours later, past the twelve-hour mark.
        now_ = now_.addSecs(13 * 3600);
        const QByteArray received = Document(c.receivedId, /*odd=*/true);
        service_.Body = received;
        ASSERT_TRUE(RunCheck(*check, true));

        const QList<QVariantList> rows = UChkRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toByteArray(),
                  c.replaced ? received + '\x01' : held + QByteArray(2, '\x02'));
        // The check time is updated even when the held document is kept.
        EXPECT_EQ(rows[0][1].toString(), now_.toString("yyyy-MM-ddTHH:mm:ss"));
        EXPECT_EQ(check->CurFileID(), c.replaced ? 8 : 7);
        EXPECT_EQ(check->LastCheck(), now_);
        // The check is destroyed before the database closes, and each case opens the database
        // again.
        check.reset();
        dm_.CloseDatabase();
    }
}

TEST_F(StoredInDBInfo, NothingIsStoredWhenNoValidDocumentArrives) {
    RunElsewhere("UPDATE DBInfo SET UChk = NULL, UChkDt = NULL");
    auto first = MakeCheck(service_.Host());
    Attach(*first);
    // Document 3, stored here, is the record that every failing case must leave untouched.
    service_.Body = Document(3);
    ASSERT_TRUE(RunCheck(*first, true));
    const QList<QVariantList> stored = UChkRows();
    first.reset();
    dm_.CloseDatabase();

    struct Case {
        const char* what;
        QString host;
        QByteArray body;
    };
    const Case cases[] = {
        {"service down", test::ClosedHost(), Document(4)},
        {"signed with another key", service_.Host(), Document(4, true, kOtherKey)},
        {"not a document", service_.Host(), "<html>503</html>"},
        {"larger than 1 MiB", service_.Host(),
         SignUpdateDocument("[Data]\nFileID=4\n;" + QByteArray(2 << 20, 'x') + "\n", kProjectKey)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moving a day ahead ensures that any write would change UChkDt and show in the
        // comparison.
        now_ = now_.addDays(1);
        auto check = MakeCheck(c.host);
        Attach(*check);
        service_.Body = c.body;
        ASSERT_TRUE(RunCheck(*check, true));
        EXPECT_EQ(UChkRows(), stored);
        // CurFileID 3 comes from the stored record read when attaching.
        EXPECT_EQ(check->CurFileID(), 3);
        check.reset();
        dm_.CloseDatabase();
    }
}

TEST_F(StoredInDBInfo, TickReadsTheDatabaseAndChecksWhenDue) {
    auto check = MakeCheck(service_.Host());
    service_.Body = Document(9);
    RunElsewhere("UPDATE DBInfo SET UChk = X'" + QString::fromLatin1(PadUChk(Document(9)).toHex()) +
                 "', UChkDt = '2030-01-01T15:04:06'");  // 11 h 59 min 59 s before now
    Attach(*check);
    check->TimerTick();
    // Eleven hours 59 minutes 59 seconds after the stored time is not yet due.
    EXPECT_EQ(RunsStarted(*check), 0);

    // One second more makes exactly twelve hours, so the tick starts a run, and the stored time
    // becomes 03:04:06.
    now_ = now_.addSecs(1);
    check->TimerTick();
    EXPECT_EQ(RunsStarted(*check), 1);
    ASSERT_TRUE(WaitForRuns(*check));
    EXPECT_EQ(service_.RequestLines.size(), 1);
    EXPECT_EQ(UChkRows()[0][1].toString(), "2030-01-02T03:04:06");
}

}  // namespace
}  // namespace rxwi
