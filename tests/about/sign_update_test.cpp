// The signer tool as the update service runs it.
#include "about/update_document.h"
#include "test_key.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rxwi {
namespace {

// This is the plain update document that both signing runs must give back through
// OpenUpdateDocument.
const QByteArray kIni = "[Data]\nFileID=5\nFileVer=2.0\n";

class SignUpdate : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Write("upd.ini", kIni);
        // The key file ends with a line break, which the tool must not take as part of the key.
        Write("key", test::kProjectKey + "\n");
    }

    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Runs the tool; its exit code, standard output and standard error.
    int Sign(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        // RXWI_SIGN_UPDATE names the tool program. The exit code is read even after a timeout; the
        // failed EXPECT already marks that case.
        tool.start(RXWI_SIGN_UPDATE, args);
        EXPECT_TRUE(tool.waitForFinished(10000));
        if (out) {
            *out = tool.readAllStandardOutput();
        }
        if (err) {
            *err = tool.readAllStandardError();
        }
        return tool.exitCode();
    }

    QTemporaryDir dir_;
};

TEST_F(SignUpdate, KeyFromAFileOrTheEnvironment) {
    QByteArray out;
    ASSERT_EQ(Sign({dir_.filePath("upd.ini"), dir_.filePath("key")}, &out), 0);
    EXPECT_EQ(OpenUpdateDocument(out, test::kProjectKey), kIni);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The key can also be named as "env:" plus a variable, with output written to the file after
    // "-o". That file must equal the first run's standard output byte for byte.
    env.insert("RXWI_TEST_UPD_KEY", QString::fromLatin1(test::kProjectKey));
    const QString output = dir_.filePath("upd.signed");
    ASSERT_EQ(Sign({dir_.filePath("upd.ini"), "env:RXWI_TEST_UPD_KEY", "-o", output}, nullptr,
                   nullptr, env),
              0);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), out);
}

TEST_F(SignUpdate, FailuresSayWhyAndNeverShowTheKey) {
    Write("empty", "\n");
    // Each case must end with exit code 1: missing input, a key file holding only a line break, an
    // unset variable, and an output folder that does not exist.
    const QStringList failing[] = {
        {dir_.filePath("missing.ini"), dir_.filePath("key")},
        {dir_.filePath("upd.ini"), dir_.filePath("empty")},
        {dir_.filePath("upd.ini"), "env:RXWI_TEST_UNSET_VARIABLE"},
        {dir_.filePath("upd.ini"), dir_.filePath("key"), "-o", dir_.filePath("no/such/folder/out")},
    };
    for (const QStringList& args : failing) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QByteArray out;
        QByteArray err;
        EXPECT_EQ(Sign(args, &out, &err), 1);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(err.startsWith("rxwi_sign_update: ")) << err.toStdString();
        // The key must never appear in standard error, including the cases where reading it
        // succeeded.
        EXPECT_FALSE(err.contains(test::kProjectKey));
    }
    QByteArray err;
    // Too few arguments is a usage error with exit code 2, kept apart from the failures above.
    EXPECT_EQ(Sign({dir_.filePath("upd.ini")}, nullptr, &err), 2);
    EXPECT_TRUE(err.startsWith("usage: "));
}

}  // namespace
}  // namespace rxwi
