/*
 * Fills the two marks of an ODBC connection string in one pass of regular-expression matches. Text
 * between marks is copied as it is, and each value passes through AttributeValue.
 */
#include "webapp/odbc_connection_string.h"

#include <QRegularExpression>

namespace rxwi {

namespace {

QString AttributeValue(const QString& value) {
    static const QRegularExpression kSpecial(QStringLiteral("[\\[\\]{}(),;?*=!@]|^\\s|\\s$"));
    if (!value.contains(kSpecial)) {
        return value;
    }
    // Example: the value a}b;c becomes {a}}b;c}.
    return '{' + QString(value).replace('}', QStringLiteral("}}")) + '}';
}

}  // namespace

// Example: the pattern "Dbq=%DatabasePath%;" with the path x.mdb gives "Dbq=x.mdb;". The copied
// count tracks how much of the pattern is already in result.
QString OdbcConnectionString(const QString& pattern, const QString& path, const QString& password) {
    static const QRegularExpression kMark(QStringLiteral("%(DatabasePath|DatabasePassword)%"));
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& mark : kMark.globalMatch(pattern)) {
        result += pattern.mid(copied, mark.capturedStart() - copied);
        result +=
            AttributeValue(mark.captured(1) == QStringLiteral("DatabasePath") ? path : password);
        copied = mark.capturedEnd();
    }
    return result + pattern.mid(copied);
}

}  // namespace rxwi
