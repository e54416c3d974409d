// ODBC connection strings for the database file.
#pragma once

#include <QString>

namespace rxwi {

// The connection string of Microsoft's Access ODBC driver on Windows.
inline const QString kAccessOdbcConnectionString = QStringLiteral(
    "Driver={Microsoft Access Driver (*.mdb)};Dbq=%DatabasePath%;Pwd=%DatabasePassword%;");

// pattern with every %DatabasePath% replaced by path and every %DatabasePassword% by password,
// in one pass, so that neither value is searched for the other's mark. A value that holds one
// of the characters []{}(),;?*=!@ or begins or ends with a blank is put in braces, with each
// "}" doubled, so that it cannot end its attribute or add another. The result holds the
// password: it never goes to the log. Any thread.
QString OdbcConnectionString(const QString& pattern, const QString& path, const QString& password);

}  // namespace rxwi
