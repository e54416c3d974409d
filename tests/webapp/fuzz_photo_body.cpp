// Feeds arbitrary request bodies through the hand-written parsing the photo page does on them:
// line splitting, percent-decoding and recognising an upload.
#include "webapp/percent_decode.h"
#include "webapp/photo_upload.h"
#include "webapp/text_lines.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArrayList lines = rxwi::SplitLines(body);
    qsizetype lineBytes = 0;
    for (const QByteArray& line : lines) {
        lineBytes += line.size();
        // Decoding only ever shortens a text.
        if (rxwi::PercentDecode(line).size() > line.size()) {
            std::abort();
        }
    }
    if (lineBytes > body.size()) {
        std::abort();
    }
    const auto upload = rxwi::ParsePhotoUpload(lines);
    // An upload's image is decoded from the second line, which it can never outgrow.
    if (upload && upload->Image.size() > lines[1].size()) {
        std::abort();
    }
    return 0;
}
