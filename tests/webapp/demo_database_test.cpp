#include "demo_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace rxwi {
namespace {

// Pointed at a real Remontix folder by mistake, the maker must not touch its database.
TEST(DemoDatabase, NeverReplacesAnExistingFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("rmntx.mdb");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the workshop's data");
    file.close();

    EXPECT_THROW(MakeDemoDatabase(path, 1), std::runtime_error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the workshop's data");
    EXPECT_FALSE(QFile::exists(path + ".part"));
}

}  // namespace
}  // namespace rxwi
