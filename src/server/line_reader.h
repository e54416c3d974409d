// Reads CR LF lines and exact byte counts from a source of bytes.
#pragma once

#include "tcp_socket.h"

#include <QByteArray>

#include <functional>

namespace rxwi {

// Buffers a source of bytes (a connection in the server, a byte string in tests) and reads
// from it whole lines and exact numbers of bytes, keeping what arrived beyond them for the
// next read. Neither lines nor counts are limited: memory grows only as bytes arrive.
// Used by one thread.
class LineReader {
  public:
    // Reads at least one and at most size bytes into buffer, or fails; the source applies
    // its own time-out.
    using ReadSome = std::function<IoStatus(char* buffer, qsizetype size, qsizetype& received)>;

    explicit LineReader(ReadSome readSome);

    // Reads up to the next CR LF; line gets the bytes before it. A lone LF or CR is part of
    // the line.
    IoStatus ReadLine(QByteArray& line);
    // Reads exactly count bytes into bytes (buffered ones first). On failure bytes holds
    // those that did arrive.
    IoStatus ReadBytes(qint64 count, QByteArray& bytes);

  private:
    // Appends the next bytes from the source to the buffer.
    IoStatus Fill();

    ReadSome readSome_;
    QByteArray buffer_;
    qsizetype pos_ = 0;  // buffer_ before pos_ has been consumed
};

}  // namespace rxwi
