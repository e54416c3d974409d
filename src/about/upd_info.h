// ParseUpdInfo: the four values the update check reads from an update document.
// Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace rxwi {

// Section "Data" of an opened update document.
struct TUpdInfo {
    qint64 FileID = 0;            // a higher number is a newer document
    QString FileVer = "----";     // carried in the stored document only
    QString ProgActVer = "----";  // carried in the stored document only
    QString UpdPageURL = "----";  // carried in the stored document only
};

// Opens the document with the project key (OpenUpdateDocument) and reads "FileID",
// "FileVer", "ProgActVer" and "UpdPageURL" of section "Data", each with its default when
// missing; a FileID that is not a signed 64-bit decimal number counts as 0. nullopt when the
// document cannot be opened.
std::optional<TUpdInfo> ParseUpdInfo(const QByteArray& document, const QByteArray& projectKey);

}  // namespace rxwi
