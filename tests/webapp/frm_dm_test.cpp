/*
 * Tests TDM: connecting to a database file, the DatabaseError it raises, and lookups of repair
 * numbers through RunDbOperation with dboFindRepair. Each database is made in a temporary folder
 * by MakeDemoDatabase, and RunElsewhere changes it through a separate SQLite connection, playing
 * another program that alters the file under the open one. Every failure is followed by a check
 * that the module still works, either on the next operation or after a reconnect. The last test
 * runs the request handler on its own std::thread with a GuiThreadSyncCaller while the test thread
 * pumps Qt events.
 */
#include "webapp/frm_dm.h"

#include "demo_database.h"
#include "qt_printers.h"
#include "webapp/dispatcher.h"
#include "webapp_fakes.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace rxwi {
namespace {

// WriteOnly truncates, so each loop case replaces what the previous one wrote.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The message of the DatabaseError that ConnectDatabase raises, or "" when it raises none.
std::string ConnectError(TDM& dm, const QString& path) {
    DatabaseSettings settings;
    // A zero pause keeps the error cases from waiting between access attempts.
    settings.AccessRetryPause = std::chrono::milliseconds(0);
    try {
        dm.ConnectDatabase(path, settings);
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return "";
}

// Runs one statement on a connection of its own, as another program would.
void RunElsewhere(const QString& databasePath, const QString& sql) {
    {
        // The inner block destroys the QSqlDatabase and QSqlQuery handles before removeDatabase;
        // Qt warns when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other program");
        db.setDatabaseName(databasePath);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase("other program");
}

class DataModule : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("rmntx.mdb");
    }

    QVariant FindRepair(const QString& number) {
        return dm_.RunDbOperation(sender_, dboFindRepair, number);
    }

    QTemporaryDir folder_;
    QString path_;
    TDM dm_;
    DirectSyncCaller sender_;
};

TEST_F(DataModule, MissingDatabaseIsAnErrorAndIsNotCreated) {
    const std::string error = ConnectError(dm_, path_);
    // The message must name both the path and the system's reason, and connecting must not leave a
    // new empty file behind.
    EXPECT_NE(error.find(path_.toStdString()), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(QFile::exists(path_));
    EXPECT_FALSE(dm_.IsConnected());
}

TEST_F(DataModule, FileFormatIsToldFromTheFirstBytes) {
    // 4 + 15 + 2000 = 2019 bytes: the header passes the format check, but the length is not a
    // whole number of pages.
    const QByteArray jetPage =
        QByteArray("\x00\x01\x00\x00", 4) + "Standard Jet DB" + QByteArray(2000, '\0');
    const QByteArray acePage =
        QByteArray("\x00\x01\x00\x00", 4) + "Standard ACE DB" + QByteArray(2000, '\0');
    // Access files are read with libmdb, which finds these cut short.
    const struct {
        QByteArray content;
        const char* error;
    } cases[] = {
        {jetPage, "is not a whole number of pages long"},
        {acePage, "is not a whole number of pages long"},
        {"Standard Jet DB at the wrong offset", "is not a database file"},
        {"SQLite format 3 but no zero byte", "is not a database file"},
        {"", "is not a database file"},
    };
    // Each case overwrites the same path, and the module must stay disconnected after every
    // failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        WriteFile(path_, c.content);
        const std::string error = ConnectError(dm_, path_);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(dm_.IsConnected());
    }
}

TEST_F(DataModule, DatabaseWithoutDBInfoFailsWithTheEnginesMessage) {
    // The file is a valid SQLite database, so the format checks pass; the error comes from the
    // engine when DBInfo turns out to be missing.
    RunElsewhere(path_, "CREATE TABLE Dvc (DvcID INTEGER, N TEXT)");
    const std::string error = ConnectError(dm_, path_);
    EXPECT_NE(error.find("no such table"), std::string::npos) << error;
    EXPECT_FALSE(dm_.IsConnected());
}

TEST_F(DataModule, FindsRepairsInTheDemoDatabase) {
    // The 300 extra repairs are numbered 1000 to 1299 and get ids 7 to 306, for example 1299 gives
    // 6 + 300 = 306, while 1300 is absent.
    MakeDemoDatabase(path_, 300);
    dm_.ConnectDatabase(path_);
    ASSERT_TRUE(dm_.IsConnected());
    const struct {
        QString number;
        QVariant id;
    } cases[] = {
        {"57", 1},
        {"AB", 2},
        {"ab", 2},  // texts compare as in Access: ASCII case ignored
        {"Z-9", 3},
        {"77", 4},
        {"52", 6},
        {"1000", 7},
        {"1299", 306},
        {"1300", QVariant()},
        {"057", QVariant()},
        {"", QVariant()},
        {"57' OR '1'='1", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        const QVariant id = FindRepair(c.number);
        // Checking null-ness and text separately keeps the test independent of which numeric type
        // the lookup returns.
        EXPECT_EQ(id.isNull(), c.id.isNull());
        EXPECT_EQ(id.toString(), c.id.toString());
    }
}

TEST_F(DataModule, FailedOperationLeavesTheNextOneWorking) {
    MakeDemoDatabase(path_, 0);
    dm_.ConnectDatabase(path_);
    // Another program changes the database under the open connection. This also shows that
    // the open qrDBInfo holds no lock: otherwise the change would wait and then fail.
    RunElsewhere(path_, "ALTER TABLE Dvc RENAME TO Dvc_gone");
    try {
        FindRepair("57");
        ADD_FAILURE() << "no error raised";
    } catch (const DatabaseError& e) {
        // The engine's own message reaches the caller inside the DatabaseError.
        EXPECT_NE(std::string(e.what()).find("no such table: Dvc"), std::string::npos) << e.what();
    }
    RunElsewhere(path_, "ALTER TABLE Dvc_gone RENAME TO Dvc");
    EXPECT_EQ(FindRepair("57"), QVariant(1));
}

TEST_F(DataModule, ReconnectsAtEveryStartAndRefusesWorkWhenClosed) {
    MakeDemoDatabase(path_, 0);
    dm_.ConnectDatabase(path_);
    // Connecting while already connected raises nothing and leaves lookups working.
    dm_.ConnectDatabase(path_);
    EXPECT_EQ(FindRepair("AB"), QVariant(2));

    dm_.CloseDatabase();
    EXPECT_FALSE(dm_.IsConnected());
    // A closed module raises an error rather than answering null.
    EXPECT_THROW(FindRepair("AB"), DatabaseError);

    dm_.ConnectDatabase(path_);
    EXPECT_EQ(FindRepair("AB"), QVariant(2));
}

// The file is opened through a file: URI; characters with a meaning there must not change
// which file is opened.
TEST_F(DataModule, OpensAFolderWhoseNameNeedsEscaping) {
    // The name contains characters that mean something in a URI ("#", "?", "%20", "&") plus
    // Cyrillic text; unescaped, they would cut or change the path that is opened.
    const QString folder = folder_.filePath("Ремонт #1 ?x=%20&y");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/rmntx.mdb";
    MakeDemoDatabase(path, 0);
    dm_.ConnectDatabase(path);
    EXPECT_EQ(FindRepair("57"), QVariant(1));
}

// A lookup as a connection worker makes it: the dispatcher on a thread of its own, the query
// handed to this (the GUI) thread.
TEST_F(DataModule, WorkerLookupsAndAFailedOneInBetween) {
    MakeDemoDatabase(path_, 0);
    dm_.ConnectDatabase(path_);
    WebAppContext context;
    context.FindStream = StorageOf({{"index.htm", "page"}});
    context.RunDbOperation = [this](SyncCaller& s, TDbOperation op, const QVariant& v) {
        return dm_.RunDbOperation(s, op, v);
    };
    const TRequestEvent handler = MakeRequestHandler(context);

    struct Outcome {
        QByteArray body;
        std::string error;
    };
    const auto lookUpOnWorker = [&](const QByteArray& number) {
        Outcome outcome;
        // Atomic, because the worker writes it while this thread reads it in the loop.
        std::atomic<bool> done = false;
        // Taken here, before the worker starts, because instance() with no argument returns the
        // dispatcher of the calling thread.
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        std::thread worker([&] {
            GuiThreadSyncCaller sender;
            QByteArrayList headers;
            TLogEventType kind = hletInfo;
            QString statusText;
            try {
                handler(sender, "POST", "/", headers, "FindRprN=" + number, outcome.body, kind,
                        statusText);
            } catch (const std::exception& e) {
                // The exception is caught on the worker and carried back as text, because an
                // exception leaving a std::thread calls std::terminate.
                outcome.error = e.what();
            }
            done = true;
            // The flag is set before the wake-up, so a loop woken here always sees done; in the
            // opposite order the loop could go back to sleep with no further wake-up coming.
            dispatcher->wakeUp();
        });
        // This thread plays the GUI thread: it sleeps in its event loop, serving the worker's
        // hand-offs, until the worker is done.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        worker.join();
        return outcome;
    };

    // The body is the found id followed by CR LF.
    EXPECT_EQ(lookUpOnWorker("57").body, "1\r\n");
    RunElsewhere(path_, "ALTER TABLE Dvc RENAME TO Dvc_gone");
    // The table is renamed away, so the lookup must fail and its error must reach the worker as an
    // exception.
    const Outcome failed = lookUpOnWorker("57");
    EXPECT_NE(failed.error.find("no such table: Dvc"), std::string::npos) << failed.error;
    RunElsewhere(path_, "ALTER TABLE Dvc_gone RENAME TO Dvc");
    const Outcome next = lookUpOnWorker("AB");
    // After the failure, a lookup on a new worker succeeds and raises nothing.
    EXPECT_EQ(next.body, "2\r\n");
    EXPECT_EQ(next.error, "");
}

}  // namespace
}  // namespace rxwi
