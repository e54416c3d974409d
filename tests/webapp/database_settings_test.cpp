// The database settings: the engine's name, the ODBC connection string and the password.
#include "webapp/database_settings.h"
#include "webapp/database_password.h"

#include "access_fixtures.h"
#include "qt_printers.h"
#include "webapp/database_error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

TEST(DatabaseEngine, IsAutoOrOdbcInAnyCase) {
    using Engine = DatabaseSettings::EngineKind;
    // An empty value counts as Auto.
    EXPECT_EQ(ParseDatabaseEngine(""), Engine::Auto);
    EXPECT_EQ(ParseDatabaseEngine("Auto"), Engine::Auto);
    // Surrounding spaces are ignored and upper case is accepted.
    EXPECT_EQ(ParseDatabaseEngine(" ODBC "), Engine::Odbc);
    try {
        ParseDatabaseEngine("ado");
        ADD_FAILURE() << "no error raised";
    } catch (const DatabaseError& e) {
        // The message quotes the rejected value and names both accepted ones.
        EXPECT_STREQ(e.what(), "Unknown DatabaseEngine \"ado\"; use \"auto\" or \"odbc\"");
    }
}

TEST(OdbcConnectionString, PutsInThePathAndPasswordSoThatNeitherAddsAnAttribute) {
    const struct {
        QString path;
        QString password;
        QString expected;
    } cases[] = {
        {"C:\\Remontix\\rmntx.mdb", "pw",
         "Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\Remontix\\rmntx.mdb;Pwd=pw;"},
        {"C:\\Remontix\\rmntx.mdb", "",
         "Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\Remontix\\rmntx.mdb;Pwd=;"},
        {"C:\\Program Files (x86)\\R\\rmntx.mdb", "a;Uid=admin",
         "Driver={Microsoft Access Driver (*.mdb)};Dbq={C:\\Program Files (x86)\\R\\rmntx.mdb};"
         "Pwd={a;Uid=admin};"},
        {"C:\\R\\rmntx.mdb", "x}y",
         "Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\R\\rmntx.mdb;"
         "Pwd={x}}y};"},
        {"C:\\R\\rmntx.mdb", " pw",
         "Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\R\\rmntx.mdb;"
         "Pwd={ pw};"},
        // Each value goes in once, and is not searched for the other's mark.
        {"C:\\%DatabasePassword%\\rmntx.mdb", "pw",
         "Driver={Microsoft Access Driver (*.mdb)};Dbq=C:\\%DatabasePassword%\\rmntx.mdb;Pwd=pw;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OdbcConnectionString(kAccessOdbcConnectionString, c.path, c.password),
                  c.expected);
    }
    // A template without the password mark gets no Pwd attribute at all; only the path is filled
    // in.
    EXPECT_EQ(OdbcConnectionString("DSN=rx;Dbq=%DatabasePath%", "/r/rmntx.mdb", "pw"),
              "DSN=rx;Dbq=/r/rmntx.mdb");
}

class PasswordFile : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("db.pwd");
    }

    // Permissions are set after writing, so each case has exactly the given mode whatever the
    // previous case left.
    void Write(const QByteArray& content, QFile::Permissions permissions) {
        WriteBytes(path_, content);
        ASSERT_TRUE(QFile::setPermissions(path_, permissions));
    }

    // Returns an empty string when the password file is accepted.
    std::string Error(const QProcessEnvironment& environment = {}) {
        try {
            ReadDatabasePassword(path_, environment);
        } catch (const DatabaseError& e) {
            return e.what();
        }
        return "";
    }

    static constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QTemporaryDir folder_;
    QString path_;
};

TEST_F(PasswordFile, GivesTheFirstLineOfAFileOnlyItsOwnerMayRead) {
    // Only the first line is returned, without its CR LF; leading spaces, ';' and '}' are kept.
    Write("  pass word;}\r\nsecond line\n", kOwnerOnly);
    EXPECT_EQ(ReadDatabasePassword(path_, {}), "  pass word;}");
    // Read permission for the owner alone is enough.
    Write("пароль", QFile::ReadOwner);
    EXPECT_EQ(ReadDatabasePassword(path_, {}), "пароль");
    // An empty file gives an empty password, not an error.
    Write("", kOwnerOnly);
    EXPECT_EQ(ReadDatabasePassword(path_, {}), "");
}

TEST_F(PasswordFile, IsRefusedWhenOthersMayReadOrChangeIt) {
    for (const QFile::Permissions others :
         {QFile::ReadGroup, QFile::ReadOther, QFile::WriteGroup, QFile::WriteOther}) {
        // Any one group or other permission added to the owner's is enough for the file to be
        // refused.
        Write("secret", kOwnerOnly | others);
        const std::string error = Error();
        EXPECT_NE(error.find("The password file " + path_.toStdString() +
                             " may be read or changed by other users"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
        // The refusal must not include the file's content.
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
    ASSERT_TRUE(QFile::remove(path_));
    // A missing file gives a read error that names the path.
    EXPECT_NE(Error().find("Cannot read the password file " + path_.toStdString()),
              std::string::npos);
}

TEST_F(PasswordFile, EnvironmentComesFirstAndNoSettingMeansNoPassword) {
    // The file is readable by others and would be refused, yet the environment variable is used
    // without checking the file.
    Write("from file", QFile::ReadOwner | QFile::ReadOther);
    QProcessEnvironment environment;
    environment.insert("RXWI_DB_PASSWORD", "from environment");
    EXPECT_EQ(ReadDatabasePassword(path_, environment), "from environment");
    // A set but empty variable still wins and gives an empty password.
    environment.insert("RXWI_DB_PASSWORD", "");
    EXPECT_EQ(ReadDatabasePassword(path_, environment), "");
    // With no file path and no variable there is no password, and no error.
    EXPECT_EQ(ReadDatabasePassword("", {}), "");
}

}  // namespace
}  // namespace rxwi
