// The padding of the update document in DBInfo.UChk: the stored length is always even.
// Pure functions; any thread.
#pragma once

#include <QByteArray>

namespace rxwi {

// The document followed by one byte of value 1 when its length is odd, or by two bytes of
// value 2 when it is even; an empty document stays empty.
QByteArray PadUChk(const QByteArray& document);

// The document back from a stored UChk: when the stored length is even and above 0 and its
// last byte is 1 or 2, that many bytes are removed from the end; anything else is returned
// unchanged.
QByteArray UnpadUChk(const QByteArray& stored);

}  // namespace rxwi
