// Feeds arbitrary request bodies through the hand-written parsing the photo page does on them:
// line splitting, percent-decoding, the lenient base64 decoding (whole and in two pieces) and
// recognising an upload.
#include "webapp/base64_lenient.h"
#include "webapp/percent_decode.h"
#include "webapp/photo_upload.h"
#include "webapp/text_lines.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArrayView> lines = rxwi::SplitLineViews(body);
    const QByteArrayList copies = rxwi::SplitLines(body);
    Check(copies.size() == lines.size());
    qsizetype lineBytes = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Check(copies[i] == lines[i]);
        lineBytes += lines[i].size();
        // Decoding only ever shortens a text.
        Check(rxwi::PercentDecode(copies[i]).size() <= copies[i].size());
    }
    Check(lineBytes <= body.size());

    // The fast decoder gives exactly what Qt's lenient one gives.
    Check(rxwi::DecodeBase64Lenient(body) == QByteArray::fromBase64(body));

    // Decoded piece by piece, at a split point the first byte picks, the same bytes.
    const qsizetype split = size > 0 ? data[0] % (body.size() + 1) : 0;
    rxwi::Base64LenientDecoder decoder;
    QByteArray pieces(rxwi::Base64LenientDecoder::MaxDecodedSize(body.size()) + 3, '\0');
    qsizetype decoded = decoder.Decode(QByteArrayView(body).first(split), pieces.data());
    decoded += decoder.Decode(QByteArrayView(body).sliced(split), pieces.data() + decoded);
    Check(pieces.first(decoded) == rxwi::DecodeBase64Lenient(body));

    // An upload's image is the rest of the second line, a view into the body.
    const auto upload = rxwi::ParsePhotoUpload(lines);
    Check(!upload ||
          (upload->ImageText.data() >= body.constData() &&
           upload->ImageText.data() + upload->ImageText.size() <= body.constData() + body.size()));
    return 0;
}
