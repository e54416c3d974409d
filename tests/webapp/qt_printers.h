// Readable GoogleTest output for Qt values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <ostream>
#include <string>

// Bytes outside letters, digits, "-._~" and the listed punctuation print as %XX, so control and
// non-ASCII bytes stay readable in failure messages.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toPercentEncoding(" <>:;,/=\"'!?*()&+[]{}@#$^|~`\\").constData() << '"';
}

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A null prints as null, so it cannot be mistaken for an empty string.
inline void PrintTo(const QVariant& value, std::ostream* os) {
    *os << (value.isNull() ? std::string("null") : value.toString().toStdString());
}
