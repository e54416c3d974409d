#include "line_reader.h"

#include <algorithm>

namespace rxwi {
namespace {

constexpr qsizetype kChunk = 64 * 1024;

// A source that reports success without bytes would make the readers spin; it has ended.
IoStatus Checked(IoStatus status, qsizetype received) {
    if (status.ok() && received == 0) {
        return IoStatus::Failed(TcpSocket::ResetText());
    }
    return status;
}

}  // namespace

LineReader::LineReader(ReadSome readSome) : readSome_(std::move(readSome)) {}

IoStatus LineReader::ReadLine(QByteArray& line) {
    qsizetype checked = 0;  // bytes after pos_ known to start no CR LF
    for (;;) {
        const qsizetype end = buffer_.indexOf("\r\n", pos_ + checked);
        if (end >= 0) {
            line = buffer_.mid(pos_, end - pos_);
            pos_ = end + 2;
            return {};
        }
        checked = std::max<qsizetype>(buffer_.size() - pos_ - 1, 0);
        if (IoStatus status = Fill(); !status.ok()) {
            return status;
        }
    }
}

IoStatus LineReader::ReadBytes(qint64 count, QByteArray& bytes) {
    const qsizetype buffered = std::min<qint64>(buffer_.size() - pos_, count);
    bytes = buffer_.mid(pos_, buffered);
    pos_ += buffered;
    // The rest goes straight into bytes, which grows with what arrives, never with what
    // the peer announced.
    while (bytes.size() < count) {
        const qsizetype have = bytes.size();
        const qsizetype want = std::min<qint64>(count - have, kChunk);
        if (have + want > bytes.capacity()) {
            bytes.reserve(std::max(have + want, 2 * bytes.capacity()));
        }
        bytes.resize(have + want);
        qsizetype received = 0;
        const IoStatus status = Checked(readSome_(bytes.data() + have, want, received), received);
        bytes.resize(have + received);
        if (!status.ok()) {
            return status;
        }
    }
    return {};
}

IoStatus LineReader::Fill() {
    buffer_.remove(0, pos_);
    pos_ = 0;
    const qsizetype have = buffer_.size();
    buffer_.resize(have + kChunk);
    qsizetype received = 0;
    const IoStatus status = readSome_(buffer_.data() + have, kChunk, received);
    buffer_.resize(have + received);
    return Checked(status, received);
}

}  // namespace rxwi
