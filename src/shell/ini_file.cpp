/*
 * Wraps a SimpleIni document for one settings file. The constructor loads the file once, reads are
 * served from that in-memory copy, and each write changes the copy and then saves the whole file
 * back to the same path. Section, key and value are passed as UTF-8, and the path is turned into
 * file-system bytes with QFile::encodeName.
 */
#include "ini_file.h"

// Plain 8-bit (UTF-8) text; this file is the one place that instantiates the templates.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <QFile>

#include <cerrno>
#include <cstring>

namespace rxwi {

struct IniFile::Impl {
    CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
};

IniFile::IniFile(QString path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
    impl_->ini.SetSpaces(false);  // key=value, as the file is written by hand
    impl_->ini.LoadFile(QFile::encodeName(path_).constData());
}

IniFile::~IniFile() = default;

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const char* value = impl_->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData());
    return value ? QString::fromUtf8(value) : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    const QString value = ReadString(section, key, QString());
    if (value.isEmpty()) {
        return def;
    }
    // Only the first character counts: "1" and "10" read as true, while "0", "yes" and "true" read
    // as false.
    return value.front() == u'1';
}

QString IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    impl_->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(),
                        value.toUtf8().constData());
    const SI_Error rc = impl_->ini.SaveFile(QFile::encodeName(path_).constData(),
                                            /*addSignature=*/false);
    if (rc >= 0) {
        return QString();
    }
    // errno is read right after the failed save, before building the message can overwrite it.
    const int err = errno;
    return QStringLiteral("Cannot write settings file %1: %2")
        .arg(path_, QString::fromLocal8Bit(strerror(err)));
}

}  // namespace rxwi
