/*
 * Takes the database password from the environment first, then from a file, and refuses a file
 * that its group or other users can access.
 */
#include "webapp/database_password.h"

#include "webapp/database_error.h"

#include <QFile>
#include <QFileInfo>

namespace rxwi {

namespace {

constexpr QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOther;

[[noreturn]] void Fail(const QString& message) {
    throw DatabaseError(message.toStdString());
}

}  // namespace

QString ReadDatabasePassword(const QString& passwordFile, const QProcessEnvironment& environment) {
    // Presence decides, not value: a variable set to the empty text still wins over the file.
    if (environment.contains(QLatin1String(kDatabasePasswordVariable))) {
        return environment.value(QLatin1String(kDatabasePasswordVariable));
    }
    if (passwordFile.isEmpty()) {
        return {};
    }
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("Cannot read the password file " + passwordFile + ": " + file.errorString());
    }
    // Any group or other bit, whether read, write or execute, fails the check; it comes after
    // opening, so an unreadable file reports the open error.
    if ((file.permissions() & kGroupOrOthers) != 0) {
        Fail("The password file " + passwordFile +
             " may be read or changed by other users; make it readable by its owner only "
             "(chmod 600 " +
             passwordFile + ")");
    }
    QByteArray line = file.readLine();
    // Strips every trailing line break, so both "\n" and "\r\n" endings go; an empty file gives an
    // empty password.
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

}  // namespace rxwi
