/*
 * Builds the update request's query from the program version and the program file's folder,
 * percent-encoding the folder bytes that would break the request.
 */
#include "about/upd_chk_query.h"

#include <QDir>

namespace rxwi {
namespace {

bool NeedsEncoding(unsigned char byte) {
    return byte < 0x20 || byte >= 0x7F || byte == '&' || byte == '#' || byte == '%' ||
           byte == '?' || byte == '+';
}

QByteArray FolderParam(const QString& folder) {
    QString text = folder;
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    QByteArray param;
    // A non-ASCII letter becomes one %XX for each of its UTF-8 bytes.
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEncoding(byte)) {
            // rightJustified keeps two digits: byte 0x09 gives "9", sent as "%09".
            param += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            param += c;
        }
    }
    return param;
}

}  // namespace

QString FolderOfExe(const QString& exeName) {
    // With no separator lastIndexOf gives -1, so left(0) yields an empty folder.
    return exeName.left(exeName.lastIndexOf(QDir::separator()) + 1);
}

QByteArray UpdChkQuery(const QString& programVersion, const QString& programFolder) {
    return "p3=-&p4=wis." + programVersion.toUtf8() + "&p5=" + FolderParam(programFolder) +
           "&p8=-&p9=0";
}

}  // namespace rxwi
