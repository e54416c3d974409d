// A workshop's real Access database as the web application meets it: lookups, the user list,
// logins and the repair list from the fixture, and a file that the desktop program keeps
// changing underneath.
#include "webapp/frm_dm.h"

#include "access_fixtures.h"
#include "qt_printers.h"
#include "webapp/dispatcher.h"
#include "webapp_fakes.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

// With no pause between retries, an operation on an unreadable file fails without waiting.
DatabaseSettings WithoutRetryPause() {
    DatabaseSettings settings;
    settings.AccessRetryPause = std::chrono::milliseconds(0);
    return settings;
}

QByteArray ReadContent(const char* name) {
    QFile file(QStringLiteral(RXWI_CONTENT_DIR "/") + name);
    // A page that cannot be opened yields empty content, so the page test then fails on its output
    // rather than here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The DvcIDs of the rows of a repair list, in their order.
QStringList LinkedIds(const QString& rows) {
    // The closing quote after the digits forces the whole number to be captured, not just a
    // leading part of it.
    static const QRegularExpression link("rpr_dtls\\.htm\\?RprID=(\\d+)\"");
    QStringList ids;
    for (const QRegularExpressionMatch& match : link.globalMatch(rows)) {
        ids << match.captured(1);
    }
    return ids;
}

class AccessDatabase : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("rmntx.mdb");
        // The fixture bytes are kept so that tests can restore the file and check it was never
        // changed.
        small_ = FixtureBytes(kSmallAccessDatabase);
        // The database is a copy inside the temporary folder, so tests may cut, replace or delete
        // it without touching the fixture.
        WriteBytes(path_, small_);
        dm_.ConnectDatabase(path_, WithoutRetryPause());
    }

    QVariant Run(TDbOperation op, const QVariant& value = QString()) {
        return dm_.RunDbOperation(sender_, op, value);
    }

    // Returns an empty string when the operation succeeds, so an empty result means the operation
    // worked.
    QString RunError(TDbOperation op, const QVariant& value = QString()) {
        try {
            Run(op, value);
        } catch (const DatabaseError& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // The folder and the copy inside it are deleted when the test object is destroyed.
    QTemporaryDir folder_;
    QString path_;
    QByteArray small_;
    TDM dm_;
    DirectSyncCaller sender_;
};

TEST_F(AccessDatabase, FindsTheRepairsOfTheFixture) {
    ASSERT_TRUE(dm_.IsConnected());
    const struct {
        QString number;
        QVariant id;
    } cases[] = {
        {"57", 1},
        {"AB", 2},
        {"ab", 2},
        {"Z-9", 3},
        {"77", 4},
        {"52", 6},
        {"057", QVariant()},
        {"", QVariant()},
        {"1000", QVariant()},
        {"57' OR '1'='1", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        const QVariant id = Run(dboFindRepair, c.number);
        // The null check comes first, because toString alone cannot tell a null QVariant from an
        // empty string.
        EXPECT_EQ(id.isNull(), c.id.isNull());
        EXPECT_EQ(id.toString(), c.id.toString());
    }
}

// User names and passwords compare exactly, as in the demo database; Access itself would
// ignore the case of both.
TEST_F(AccessDatabase, ListsAndChecksTheEnabledUsers) {
    // The enabled users are listed in this order with HTML escaping; the disabled user does not
    // appear.
    EXPECT_EQ(Run(dboUserListOptions).toString(),
              "<option>&lt;Мастер &amp; Co&gt;</option><option>admin</option>"
              "<option>Иванов</option>");
    const struct {
        QString user;
        QString password;
        bool passes;
    } cases[] = {
        {"Иванов", "p&ss=1", true}, {"admin", "admin", true},  {"<Мастер & Co>", "m", true},
        {"Петров", "old", false},   {"admin", "ADMIN", false}, {"ADMIN", "admin", false},
        {"Иванов", "", false},      {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.user + " / " + c.password).toStdString());
        EXPECT_EQ(Run(dboAuthenticate, QStringList{c.user, c.password}).toBool(), c.passes);
    }
}

TEST_F(AccessDatabase, RepairListPageShowsEveryJobNewestFirstEscaped) {
    WebAppContext context;
    context.Options.WebMode = 2;
    context.ProgramVersion = "2026.12.15.1";
    context.FindStream = StorageOf(
        {{"login.htm", ReadContent("login.htm")}, {"rpr_lst.htm", ReadContent("rpr_lst.htm")}});
    // Page requests reach the real database connection through the same object the test uses
    // directly.
    context.RunDbOperation = [this](SyncCaller& sender, TDbOperation op, const QVariant& value) {
        return dm_.RunDbOperation(sender, op, value);
    };
    const auto request = [&](const QByteArray& uri, QByteArrayList headers,
                             const QByteArray& body) {
        QByteArray out;
        TLogEventType kind = hletInfo;
        QString statusText;
        const int status =
            HandleWebRequest(context, sender_, "POST", uri, headers, body, out, kind, statusText);
        // Takes the first response header up to its first ';' and drops its first 12 characters,
        // leaving the name=value pair sent back in the Cookie header.
        return std::make_tuple(status, headers, out);
    };

    const auto [loginStatus, loginHeaders, loginBody] =
        request("/", {}, "edUsr=admin&edPwd=admin&btLogin=Login");
    // The login must answer with a 303 redirect; any other status prints the returned page.
    ASSERT_EQ(loginStatus, 303) << loginBody.toStdString();
    const QByteArray cookie = loginHeaders.value(0).split(';').value(0).mid(12);
    const auto [status, headers, body] = request("/rpr_lst.htm", {"Cookie: " + cookie}, {});
    ASSERT_EQ(status, 200);

    // Newest first: the six jobs come in this order, which is neither by id nor by number.
    EXPECT_EQ(LinkedIds(QString::fromUtf8(body)), QStringList({"2", "5", "4", "1", "3", "6"}));
    const QByteArray rows[] = {
        "<tr><td><a href=\"rpr_dtls.htm?RprID=2\">AB</a></td><td>Телефон</td><td></td>"
        "<td>Треснул экран</td><td></td><td>Готов</td></tr>",
        "<tr><td><a href=\"rpr_dtls.htm?RprID=3\">Z-9</a></td><td></td><td></td>"
        "<td>&lt;b&gt;жирный&lt;/b&gt; &amp; co</td><td></td><td></td></tr>",
        "<tr><td><a href=\"rpr_dtls.htm?RprID=1\">57</a></td><td>Ноутбук</td><td>Lenovo</td>"
        "<td>Не включается</td><td>Пробит конденсатор\r\nЗамена</td><td>В работе</td></tr>",
        "<tr><td><a href=\"rpr_dtls.htm?RprID=6\">52</a></td><td>Планшет</td><td>Lenovo</td>"
        "<td>тест %</td><td></td><td>Выдан</td></tr>",
    };
    for (const QByteArray& row : rows) {
        EXPECT_TRUE(body.contains(row)) << row.toStdString();
    }
    EXPECT_FALSE(body.contains("<b>жирный"));
}

TEST_F(AccessDatabase, NextOperationSeesTheFileAsItIsNow) {
    EXPECT_TRUE(Run(dboFindRepair, "20999").isNull());
    // Rewriting the file in place is enough: the same connection sees the large fixture at its
    // next operation.
    WriteBytes(path_, FixtureBytes(kLargeAccessDatabase));
    EXPECT_EQ(Run(dboFindRepair, "20999"), QVariant(20006));

    const QStringList ids = LinkedIds(Run(dboRepairListRows).toString());
    ASSERT_EQ(ids.size(), 20006);
    // The six original jobs come before the generated ones, with 7 and 8 at the head of the
    // generated jobs.
    EXPECT_EQ(ids.mid(0, 6), QStringList({"2", "5", "4", "1", "7", "8"}));
    EXPECT_EQ(ids.last(), "20006");
}

TEST_F(AccessDatabase, FileThatCannotBeReadFailsEachOperationUntilRestored) {
    const QString cannotRead = "Cannot read " + path_ + ": ";
    // Cut at half the file, after 44 pages (44 × 4096 = 180224 bytes), and to nothing.
    const QByteArray cuts[] = {small_.left(small_.size() / 2), small_.left(44 * 4096), {}};
    for (const QByteArray& cut : cuts) {
        SCOPED_TRACE(cut.size());
        WriteBytes(path_, cut);
        EXPECT_TRUE(RunError(dboFindRepair, "57").startsWith(cannotRead));
        EXPECT_TRUE(RunError(dboRepairListRows).startsWith(cannotRead));
        // Sessions live in memory and go on working.
        EXPECT_NE(Run(dboCreateSession, "admin").toString(), "0");
    }
    ASSERT_TRUE(QFile::remove(path_));
    // Once the file is gone, the message ends with the system's error text for a missing file.
    EXPECT_EQ(RunError(dboUserListOptions), cannotRead + "No such file or directory");

    WriteBytes(path_, small_);
    // Restoring the original bytes makes both lookups and logins work again, with no reconnect.
    EXPECT_EQ(Run(dboFindRepair, "57"), QVariant(1));
    EXPECT_EQ(Run(dboAuthenticate, QStringList{"admin", "admin"}), QVariant(true));
}

// Wherever a copy in progress stops, the answers are the whole file's or an error, never a
// part of the rows.
TEST_F(AccessDatabase, FileCutAtAnyPageGivesAnErrorOrTheWholeAnswer) {
    const QString rows = Run(dboRepairListRows).toString();
    const QString users = Run(dboUserListOptions).toString();
    int served = 0;
    // The cuts step one 4096-byte page at a time from an empty file up to the whole file, when its
    // size is a multiple of 4096.
    for (qsizetype size = 0; size <= small_.size(); size += 4096) {
        SCOPED_TRACE(size);
        WriteBytes(path_, small_.left(size));
        if (RunError(dboRepairListRows).isEmpty()) {
            ++served;
            // An operation that succeeds on a cut file must return exactly the answers taken from
            // the whole file.
            EXPECT_EQ(Run(dboRepairListRows).toString(), rows);
            EXPECT_EQ(Run(dboUserListOptions).toString(), users);
        }
    }
    EXPECT_GE(served, 1);  // the whole file at least
}

TEST_F(AccessDatabase, IsNeverWritten) {
    // The connection reports that DBInfo cannot be written, and running read operations and
    // creating a session leave the file's bytes as they were.
    EXPECT_FALSE(dm_.CanWriteDBInfo());
    Run(dboRepairListRows);
    Run(dboCreateSession, "admin");
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == small_);
}

TEST(AccessDatabaseStart, FileThatIsNotWholeIsRefusedAtStart) {
    QTemporaryDir folder;
    const QString path = folder.filePath("rmntx.mdb");
    // 150000 is not a multiple of 4096: 36 pages take 147456 bytes and 2544 bytes are left over.
    WriteBytes(path, FixtureBytes(kSmallAccessDatabase).left(150000));
    TDM dm;
    try {
        dm.ConnectDatabase(path, WithoutRetryPause());
        ADD_FAILURE() << "no error raised";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("not a whole number of pages"), std::string::npos)
            << e.what();
    }
    // A refused start leaves the data module unconnected.
    EXPECT_FALSE(dm.IsConnected());
}

}  // namespace
}  // namespace rxwi
