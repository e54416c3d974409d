/*
 * Signs update documents with an HMAC-SHA256 tag on a last line, and opens them by splitting that
 * line off and recomputing the tag with the same key.
 */
#include "about/update_document.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace rxwi {
namespace {

constexpr qsizetype kTagHexDigits = 64;

QByteArray Tag(const QByteArray& text, const QByteArray& key) {
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256);
}

bool IsHexDigits(const QByteArray& text) {
    for (const char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) {
            return false;
        }
    }
    return true;
}

// Compares in time that does not depend on where the first difference lies, so that a
// forger learns nothing from how long a rejection takes.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

QByteArray WithoutLineEnd(QByteArray text) {
    if (text.endsWith('\n')) {
        text.chop(1);
        if (text.endsWith('\r')) {
            text.chop(1);
        }
    }
    return text;
}

}  // namespace

QByteArray SignUpdateDocument(const QByteArray& iniText, const QByteArray& key) {
    QByteArray text = iniText;
    // An empty text stays empty, so its document is the tag line alone.
    if (!text.isEmpty() && !text.endsWith('\n')) {
        text += '\n';
    }
    return text + Tag(text, key).toHex() + '\n';
}

std::optional<QByteArray> OpenUpdateDocument(const QByteArray& document, const QByteArray& key) {
    if (key.isEmpty()) {
        return std::nullopt;
    }
    // Only one line end is removed, so a tag line followed by a blank line leaves an empty last
    // line that fails the length check.
    const QByteArray signedPart = WithoutLineEnd(document);
    // For "[Data]\nFileID=42\n" plus the tag line, tagStart falls after the second newline, so
    // text ends in that newline just as it was signed.
    const qsizetype tagStart = signedPart.lastIndexOf('\n') + 1;
    const QByteArray tagHex = signedPart.mid(tagStart);
    if (tagHex.size() != kTagHexDigits || !IsHexDigits(tagHex)) {
        return std::nullopt;
    }
    const QByteArray text = signedPart.left(tagStart);
    // fromHex turns the 64 digits, upper or lower case, into the 32 bytes the HMAC produces.
    if (!SameBytes(Tag(text, key), QByteArray::fromHex(tagHex))) {
        return std::nullopt;
    }
    return text;
}

}  // namespace rxwi
