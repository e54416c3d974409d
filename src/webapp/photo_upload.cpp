#include "webapp/photo_upload.h"

#include "webapp/base64_lenient.h"

#include <QDir>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>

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

// Decodes the base64 text piece by piece into file: the decoded piece is written while it is
// still in the cache, and the whole image is never held in memory.
bool WriteDecoded(QByteArrayView text, QIODevice& file) {
    constexpr qsizetype kPiece = 64 * 1024;
    Base64LenientDecoder decoder;
    QByteArray buffer(Base64LenientDecoder::MaxDecodedSize(kPiece), Qt::Uninitialized);
    for (qsizetype at = 0; at < text.size(); at += kPiece) {
        const qsizetype size =
            decoder.Decode(text.sliced(at, std::min(kPiece, text.size() - at)), buffer.data());
        if (file.write(buffer.constData(), size) != size) {
            return false;
        }
    }
    return true;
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
    return TPhotoUpload{*id, lines[1].sliced(kImagePrefix.size())};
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
    if (!file.open(QIODevice::WriteOnly) || !WriteDecoded(upload.ImageText, file) ||
        !file.commit()) {
        return {"Error: Cannot save file " + name + ". " + file.errorString(), hletError};
    }
    return {"File " + name + " saved.", hletInfo};
}

}  // namespace rxwi
