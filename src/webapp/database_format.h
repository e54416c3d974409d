// Telling a database file's format from its first bytes.
#pragma once

#include <QByteArray>

namespace rxwi {

enum class DatabaseFormat { SQLite, Access, Unknown };

// The number of leading bytes DetectDatabaseFormat needs to see.
inline constexpr qsizetype kDatabaseHeaderSize = 19;

// SQLite files start with "SQLite format 3" and a zero byte; Access (Jet 3/4 .mdb and ACE
// .accdb) files carry "Standard Jet DB" or "Standard ACE DB" at offset 4. Any thread.
DatabaseFormat DetectDatabaseFormat(const QByteArray& head);

}  // namespace rxwi
