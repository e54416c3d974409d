// The ODBC way to the database, as Windows takes it to an Access file, driven here through
// unixODBC's SQLite driver against the demo database.
#include "webapp/frm_dm.h"

#include "demo_database.h"
#include "qt_printers.h"
#include "webapp_fakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

// The driver name under which the libsqliteodbc package registers itself with unixODBC.
const QString kSqliteOdbc = QStringLiteral("Driver={SQLite3};Database=%DatabasePath%;");

// Sets only the engine and the connection string; every other field keeps its default, so the
// password stays empty unless a test sets it.
DatabaseSettings OdbcSettings(const QString& connectionString) {
    DatabaseSettings settings;
    settings.Engine = DatabaseSettings::EngineKind::Odbc;
    settings.OdbcConnectionString = connectionString;
    return settings;
}

// Each test gets a fresh temporary folder and data module; path_ is fixed in SetUp, but the file
// exists only where a test calls MakeDemoDatabase.
class OdbcDatabase : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("rmntx.mdb");
    }

    // The value defaults to an empty string, so operations without an argument can be run with
    // just the operation.
    QVariant Run(TDbOperation op, const QVariant& value = QString()) {
        return dm_.RunDbOperation(sender_, op, value);
    }

    // Returns the DatabaseError message of a failed connect, or an empty string when the connect
    // succeeds, so tests can search the text without a try block.
    std::string ConnectError(const DatabaseSettings& settings) {
        try {
            dm_.ConnectDatabase(path_, settings);
        } catch (const DatabaseError& e) {
            return e.what();
        }
        return "";
    }

    QTemporaryDir folder_;
    QString path_;
    TDM dm_;
    DirectSyncCaller sender_;
};

TEST_F(OdbcDatabase, RunsEveryQueryThroughTheDriver) {
    MakeDemoDatabase(path_, 3);
    dm_.ConnectDatabase(path_, OdbcSettings(kSqliteOdbc));
    ASSERT_TRUE(dm_.IsConnected());
    EXPECT_TRUE(dm_.CanWriteDBInfo());

    const struct {
        QString number;
        QString id;
    } lookups[] = {{"57", "1"}, {"ab", "2"}, {"77", "4"}, {"1002", "9"}, {"none", ""}};
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.number.toStdString());
        const QVariant id = Run(dboFindRepair, c.number);
        EXPECT_EQ(id.isNull(), c.id.isEmpty());
        EXPECT_EQ(id.toString(), c.id);
    }
    EXPECT_EQ(Run(dboUserListOptions).toString(),
              "<option>&lt;Мастер &amp; Co&gt;</option><option>admin</option>"
              "<option>Иванов</option>");
    EXPECT_EQ(Run(dboAuthenticate, QStringList{"Иванов", "p&ss=1"}), QVariant(true));
    EXPECT_EQ(Run(dboAuthenticate, QStringList{"Петров", "old"}), QVariant(false));

    const QString rows = Run(dboRepairListRows).toString();
    // Counts the opening row tags, one per job of the demo database built here.
    EXPECT_EQ(rows.count("<tr>"), 9);
    EXPECT_TRUE(rows.startsWith("<tr><td><a href=\"rpr_dtls.htm?RprID=2\">AB</a></td>"));
    EXPECT_TRUE(rows.contains("<td>Пробит конденсатор\nЗамена</td>"));
}

TEST_F(OdbcDatabase, MissingFileIsAnErrorAndIsNotCreated) {
    // Nothing is created at path_ beforehand, so the connect meets a missing file; the test then
    // checks the connect did not make one.
    const std::string error = ConnectError(OdbcSettings(kSqliteOdbc));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(QFile::exists(path_));
    EXPECT_FALSE(dm_.IsConnected());
}

// The password goes into the connection string only; no message ever carries either.
TEST_F(OdbcDatabase, FailureNamesTheFileButNotThePassword) {
    MakeDemoDatabase(path_, 0);
    DatabaseSettings settings =
        OdbcSettings("Driver={No Such Driver};Dbq=%DatabasePath%;Pwd=%DatabasePassword%;");
    settings.DatabasePassword = "s3cret;Driver=x";
    const std::string error = ConnectError(settings);
    // rfind at position 0 is a prefix test: the message must begin with "Cannot open", the full
    // path and ": ", and carry neither the password nor the Pwd key.
    EXPECT_EQ(error.rfind("Cannot open " + path_.toStdString() + ": ", 0), 0) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    EXPECT_EQ(error.find("Pwd"), std::string::npos) << error;
    EXPECT_FALSE(dm_.IsConnected());
    // A failed connect leaves the module both unconnected and unable to write.
    EXPECT_FALSE(dm_.CanWriteDBInfo());
}

}  // namespace
}  // namespace rxwi
