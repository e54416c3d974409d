// How the data module reaches the Remontix database. The shell fills these in from rxwi.ini
// (section RX) at every server start.
#pragma once

#include "webapp/odbc_connection_string.h"

#include <QString>

#include <chrono>

namespace rxwi {

// A plain value: any thread may hold a copy. It holds the database password: never log it.
struct DatabaseSettings {
    enum class EngineKind {
        // The file's first bytes decide: an SQLite file is opened directly, an Access file is
        // read with mdbtools into an in-memory mirror that is never written back.
        Auto,
        // The file is opened through Qt's ODBC driver with OdbcConnectionString (Access files
        // on Windows).
        Odbc,
    };

    // Key DatabaseEngine: "auto" (or missing) or "odbc".
    EngineKind Engine = EngineKind::Auto;
    // Key OdbcConnectionString; see OdbcConnectionString().
    QString OdbcConnectionString = kAccessOdbcConnectionString;
    // The password the database file is protected with; from ReadDatabasePassword(). Used by
    // ODBC; an Access file read with mdbtools needs none.
    QString DatabasePassword;
    // The wait before an Access file that could not be read whole is read again.
    std::chrono::milliseconds AccessRetryPause{100};
};

// The value of the key DatabaseEngine: "" and "auto" give Auto, "odbc" gives Odbc, in any
// letter case. Throws DatabaseError naming the value for anything else. Any thread.
DatabaseSettings::EngineKind ParseDatabaseEngine(const QString& text);

}  // namespace rxwi
