/*
 * Pads the update document to an even stored length and strips the pad again on reading; the pad's
 * last byte is also its own length.
 */
#include "about/uchk_padding.h"

namespace rxwi {

QByteArray PadUChk(const QByteArray& document) {
    if (document.isEmpty()) {
        return document;
    }
    if (document.size() % 2 != 0) {
        return document + QByteArray(1, '\x01');
    }
    return document + QByteArray(2, '\x02');
}

QByteArray UnpadUChk(const QByteArray& stored) {
    if (stored.isEmpty() || stored.size() % 2 != 0) {
        return stored;
    }
    const char last = stored.back();
    if (last != '\x01' && last != '\x02') {
        return stored;
    }
    // Six stored bytes ending in byte 1 give back five.
    return stored.chopped(last);
}

}  // namespace rxwi
