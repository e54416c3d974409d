/*
 * Matches a file's first bytes against the SQLite signature, then against the Access name at
 * offset 4; a head too short for either gives Unknown.
 */
#include "webapp/database_format.h"

namespace rxwi {

DatabaseFormat DetectDatabaseFormat(const QByteArray& head) {
    // The explicit length keeps the trailing zero byte in the pattern.
    static const QByteArray kSQLite("SQLite format 3\0", 16);
    if (head.startsWith(kSQLite)) {
        return DatabaseFormat::SQLite;
    }
    const QByteArray accessName = head.mid(4, 15);
    if (accessName == "Standard Jet DB" || accessName == "Standard ACE DB") {
        return DatabaseFormat::Access;
    }
    return DatabaseFormat::Unknown;
}

}  // namespace rxwi
