// The demo Remontix database: an SQLite file with the tables and columns the server reads,
// a few fixed rows with known answers and as many generated repair jobs as asked for.
#pragma once

#include <QString>

namespace rxwi {

// Writes a new demo database to path: the fixed rows (repair numbers "57" -> DvcID 1,
// "AB" -> 2, "Z-9" -> 3, "77" -> 4 and 5, "52" -> 6; users Иванов / "p&ss=1", Петров
// (disabled), admin / "admin", "<Мастер & Co>" / "m") and generatedJobs more repair jobs
// numbered from "1000", DvcID from 7, one every five hours going back from 2024-01-01
// (dates are ISO-8601 text, so ORDER BY Dt sorts them by time).
// Throws std::runtime_error with a message when path exists or cannot be written; the file
// appears only when it is complete. Needs a QCoreApplication; one thread at a time.
void MakeDemoDatabase(const QString& path, int generatedJobs);

}  // namespace rxwi
