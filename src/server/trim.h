// Trimming of byte strings, shared by the request line parser and the form and cookie parsers.
#pragma once

#include <QByteArray>

namespace rxwi {

// text without the bytes for which drop(byte) holds at either end. Any thread.
template <typename Drop>
QByteArray TrimBytes(const QByteArray& text, Drop drop) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && drop(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && drop(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

// Spaces only: tabs and other white space stay.
inline QByteArray TrimBlanks(const QByteArray& text) {
    return TrimBytes(text, [](unsigned char byte) { return byte == ' '; });
}

}  // namespace rxwi
