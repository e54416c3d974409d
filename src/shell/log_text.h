// LogText: the text of the log that the main window's memo shows.
#pragma once

#include "server/log_event.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace rxwi {

// The log: one entry per event, "dd.mm.yy hh:nn [k] message" followed directly by its
// detail lines, entries separated by CR LF. The text is kept at about 100 KB: when an entry
// takes it past 102400 bytes (UTF-8), it is cut back to its last 81920 bytes, starting at a
// whole line, after a "..." line. A view follows the signals. GUI thread only.
class LogText : public QObject {
    Q_OBJECT

  public:
    static constexpr qsizetype kMaxBytes = 102400;
    static constexpr qsizetype kKeptBytes = 81920;

    using Clock = std::function<QDateTime()>;

    // clock gives the local time of each entry; tests inject a fixed one.
    explicit LogText(Clock clock = &QDateTime::currentDateTime, QObject* parent = nullptr);

    // Appends one entry. details may be null; every detail line is followed by CR LF.
    void AddLog(TLogEventType kind, const QString& msg, const QStringList* details = nullptr);
    // Empties the text; the next entry starts it anew.
    void Clear();

    // The whole text.
    QString Text() const { return QString::fromUtf8(text_); }
    // A log routine that appends to this log; valid while the LogText lives.
    TLogEvent Routine();

  signals:
    // Every entry as it is added, whether it was appended or came with a cut.
    void EntryAdded(const QString& entry);
    // entry was appended as the new last line(s).
    void EntryAppended(const QString& entry);
    // The whole text was replaced (cut or cleared): the view shows text and scrolls to its end.
    void TextReplaced(const QString& text);

  private:
    Clock clock_;
    QByteArray text_;  // UTF-8, so lengths are counted in bytes
};

}  // namespace rxwi
