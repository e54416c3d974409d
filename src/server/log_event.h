// Log entry kinds and the log routine type shared by the server threads and the main window.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace rxwi {

// Kind of one log entry; the order is the order of LogKindLetters.
enum TLogEventType { hletInfo, hletReceiveData, hletSendData, hletWarning, hletError, hletUnknown };

// The letter shown between brackets in a log entry, indexed by TLogEventType.
inline constexpr char LogKindLetters[] = {'i', 'r', 's', 'w', 'e', 'u'};

// The log routine: kind, one-line message, optional detail lines (null for none).
// Runs on the GUI thread only; server threads reach it through a blocking hand-off.
using TLogEvent =
    std::function<void(TLogEventType kind, const QString& msg, const QStringList* details)>;

}  // namespace rxwi
