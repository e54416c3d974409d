// Where the database password comes from.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace rxwi {

// The environment variable that carries the database password.
inline constexpr char kDatabasePasswordVariable[] = "RXWI_DB_PASSWORD";

// The database password: the value of RXWI_DB_PASSWORD when the environment has that
// variable; otherwise the first line (without its line break) of passwordFile when one is
// named; otherwise the empty text, for a file without a password. Throws DatabaseError when
// the named file cannot be read, or when its group or other users may read or change it (only
// its owner may; chmod 600). Messages name the file, never its content. Any thread.
QString ReadDatabasePassword(
    const QString& passwordFile,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace rxwi
