// The real Access (Jet 4) Remontix databases the tests read; never written, only copied.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace rxwi {

// Six edge-case repair jobs, four users (one disabled), one DBInfo row.
inline constexpr char kSmallAccessDatabase[] = "remontix-jet4-small.mdb";
// The same and 20,000 generated jobs numbered 1000 to 20999, DvcID 7 to 20006.
inline constexpr char kLargeAccessDatabase[] = "remontix-jet4-20k.mdb";

inline QByteArray FixtureBytes(const char* name) {
    QFile file(QStringLiteral(RXWI_FIXTURES_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString() << " is missing";
    return file.readAll();
}

// Replaces the content of path in place, as a program that rewrites a file does.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace rxwi
