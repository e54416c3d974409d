/*
 * Builds each log entry from the injected clock, the event letter, the message and its detail
 * lines, then keeps the UTF-8 text under its byte limit. Each entry goes out through EntryAdded
 * first. The view is then told either to append that entry or, after a cut, to reload the whole
 * text.
 */
#include "log_text.h"

namespace rxwi {
namespace {

constexpr char kLineBreak[] = "\r\n";

bool IsUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

LogText::LogText(Clock clock, QObject* parent) : QObject(parent), clock_(std::move(clock)) {}

void LogText::AddLog(TLogEventType kind, const QString& msg, const QStringList* details) {
    QString entry = clock_().toString(QStringLiteral("dd.MM.yy HH:mm")) + QStringLiteral(" [") +
                    QLatin1Char(LogKindLetters[kind]) + QStringLiteral("] ") + msg;
    if (details != nullptr) {
        for (const QString& line : *details) {
            entry += line + QLatin1String(kLineBreak);
        }
    }
    emit EntryAdded(entry);
    const QByteArray entryBytes = entry.toUtf8();
    QByteArray total = text_.isEmpty() ? entryBytes : text_ + kLineBreak + entryBytes;
    if (total.size() <= kMaxBytes) {
        text_ = std::move(total);
        emit EntryAppended(entry);
        return;
    }
    // Example: 102000 bytes of text plus a 600-byte entry makes 102602, which is over the limit,
    // so only the last 81920 bytes stay. The partial line they begin with is dropped up to and
    // including its CR LF.
    total = total.right(kKeptBytes);
    const qsizetype firstBreak = total.indexOf(kLineBreak);
    if (firstBreak >= 0) {
        total.remove(0, firstBreak + 2);
    } else {
        // No whole line to start at: at least start at a whole character.
        qsizetype start = 0;
        while (start < total.size() && IsUtf8Continuation(total[start])) {
            ++start;
        }
        total.remove(0, start);
    }
    text_ = "..." + QByteArray(kLineBreak) + total;
    emit TextReplaced(Text());
}

void LogText::Clear() {
    text_.clear();
    emit TextReplaced(QString());
}

TLogEvent LogText::Routine() {
    return [this](TLogEventType kind, const QString& msg, const QStringList* details) {
        AddLog(kind, msg, details);
    };
}

}  // namespace rxwi
