// The optional dump of a connection's traffic into the log.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

namespace rxwi {

// How much of their traffic the workers dump into the log: 0 nothing (one summary line per
// request), 1 messages and body sizes, 2 messages and body contents, 3 to 255 messages only.
// 0 in the program; any thread may read it, and a worker reads it once per connection.
inline std::atomic<std::uint8_t> DumpLevel{0};

// Bytes per line of HexDump.
inline constexpr int HexBytesPerLine = 30;

// Which secret a dumped body may carry.
enum class DumpMask { kNone, kPasswordField };

// True when data holds at least one byte and none of its bytes is zero.
bool IsTextData(const QByteArray& data);

// Empties lines and fills it with data as upper-case hexadecimal digits, HexBytesPerLine
// bytes per line.
void HexDump(const QByteArray& data, QStringList& lines);

// The dump lines of a body at a level: none at level 0, for empty data, or at 3 and up;
// at 1 one line with the size; at 2 a heading line and the body as text lines or hex lines.
// With kPasswordField the login form's password value is masked in the shown content.
QStringList DumpLines(const QByteArray& data, std::uint8_t level, DumpMask mask);

// A header line with the value of a Cookie or Set-Cookie header masked; other lines as
// they are. Leading blanks (the dump's indentation) are kept.
QByteArray MaskCookieLine(const QByteArray& line);

// A form body with the value of the login form's password field "edPwd" masked.
QByteArray MaskPasswordField(const QByteArray& body);

// The dump messages of a worker. peerLabel is "[address:port]".
// After the body of a request with a Content-Length (headers already indented):
QString RequestDumpMessage(const QString& peerLabel, const QByteArray& requestLine,
                           const QByteArrayList& headers);
// After the header lines of a request without a Content-Length:
QString RequestLineDumpMessage(const QString& peerLabel, const QByteArray& requestLine);
// After the response was sent: the status line, the header lines, "[" + statusText + "]".
QString ResponseDumpMessage(const QString& peerLabel, const QByteArray& statusLine,
                            const QByteArrayList& headers, const QString& statusText);

}  // namespace rxwi
