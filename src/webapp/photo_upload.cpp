#include "webapp/photo_upload.h"

#include "webapp/base64_lenient.h"

#include <QDir>
#include <QSaveFile>

namespace rxwi {

namespace {

const QByteArray kIdPrefix = "RprID=";
const QByteArray kImagePrefix = "IMAGE DATA:data:image/jpeg;base64,";

// A signed 32-bit decimal integer with optional leading blanks and sign, nothing after it.
std::optional<qint32> ParseInt32(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    const qint64 limit = negative ? qint64{1} << 31 : (qint64{1} << 31) - 1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return static_cast<qint32>(negative ? -value : value);
}

QString PhotoFolder(const QString& remontixFolder, qint32 id) {
    const QChar separator = QDir::separator();
    QString folder = remontixFolder;
    if (!folder.endsWith(separator)) {
        folder += separator;
    }
    return folder + "Files" + separator + "Rpr" + separator + QString::number(id) + separator;
}

}  // namespace

std::optional<TPhotoUpload> ParsePhotoUpload(const QList<QByteArrayView>& lines) {
    if (lines.size() < 2 || !lines[0].startsWith(kIdPrefix) || !lines[1].startsWith(kImagePrefix)) {
        return std::nullopt;
    }
    const std::optional<qint32> id = ParseInt32(lines[0].sliced(kIdPrefix.size()));
    if (!id) {
        return std::nullopt;
    }
    return TPhotoUpload{*id, DecodeBase64Lenient(lines[1].sliced(kImagePrefix.size()))};
}

TPhotoSaveResult SavePhoto(const QString& remontixFolder, const TPhotoUpload& upload,
                           const QDateTime& now) {
    const QString folder = PhotoFolder(remontixFolder, upload.RprID);
    const QString name = "wi_" + now.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss zzz")) + ".jpg";
    if (!QDir().mkpath(folder)) {
        return {"Error:  Cannot create directory " + folder, hletError};
    }
    // QSaveFile writes a temporary file beside the target and renames it into place, so a
    // crash or a full disk never leaves a truncated photo under the final name.
    QSaveFile file(folder + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(upload.Image) != upload.Image.size() ||
        !file.commit()) {
        return {"Error: Cannot save file " + name + ". " + file.errorString(), hletError};
    }
    return {"File " + name + " saved.", hletInfo};
}

}  // namespace rxwi
