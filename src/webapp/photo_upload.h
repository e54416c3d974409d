// Photo uploads from the photo page: telling one from other bodies and saving its image in the
// repair job's folder.
#pragma once

#include "server/log_event.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace rxwi {

struct TPhotoUpload {
    qint32 RprID;              // DvcID of the repair job
    QByteArrayView ImageText;  // the image's base64 text, a view into the request body
};

struct TPhotoSaveResult {
    QString Answer;  // one line for the browser and the log
    TLogEventType Kind;
};

// The upload carried by a request body's lines, or nothing when they are no upload: line 1 is
// "RprID=" and a signed 32-bit decimal integer (blanks and a sign allowed before the digits,
// nothing after them), line 2 is "IMAGE DATA:data:image/jpeg;base64," and the image. lines
// are views into the body (SplitLineViews), which must outlive the result. Any thread.
std::optional<TPhotoUpload> ParsePhotoUpload(const QList<QByteArrayView>& lines);

// Saves the image, its base64 text decoded leniently (Base64LenientDecoder) and not checked
// for being a JPEG, as "wi_yyyy-mm-dd hh-nn-ss zzz.jpg" (from now) in
// <remontixFolder>/Files/Rpr/<RprID>/, creating missing folders and replacing a file of the
// same name. The file appears whole or not at all. Any thread.
TPhotoSaveResult SavePhoto(const QString& remontixFolder, const TPhotoUpload& upload,
                           const QDateTime& now);

}  // namespace rxwi
