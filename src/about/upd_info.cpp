/*
 * Opens an update document with the project key and reads the four Data values from its INI text,
 * substituting defaults for missing keys and zero for an unreadable FileID.
 */
#include "about/upd_info.h"

#include "about/update_document.h"

// Plain 8-bit (UTF-8) text, as the settings file is read.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace rxwi {
namespace {

constexpr char kSection[] = "Data";

QString Value(const CSimpleIniA& ini, const char* key, const char* missing) {
    return QString::fromUtf8(ini.GetValue(kSection, key, missing));
}

// Surrounding blanks are ignored: " 42 " gives 42, while "4x" or a number beyond 64 bits fails the
// conversion and gives 0.
qint64 DecimalOrZero(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

std::optional<TUpdInfo> ParseUpdInfo(const QByteArray& document, const QByteArray& projectKey) {
    const std::optional<QByteArray> text = OpenUpdateDocument(document, projectKey);
    if (!text) {
        return std::nullopt;
    }
    CSimpleIniA ini(/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false);
    // A negative result is a load error, and the document then yields no values at all.
    if (ini.LoadData(text->constData(), static_cast<size_t>(text->size())) < 0) {
        return std::nullopt;
    }
    TUpdInfo info;
    info.FileID = DecimalOrZero(Value(ini, "FileID", "0"));
    info.FileVer = Value(ini, "FileVer", "----");
    info.ProgActVer = Value(ini, "ProgActVer", "----");
    info.UpdPageURL = Value(ini, "UpdPageURL", "----");
    return info;
}

}  // namespace rxwi
