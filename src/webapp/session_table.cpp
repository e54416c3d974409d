/*
 * Keeps sessions as a vector of rows appended in start order. Lookups by identifier are linear
 * searches through the private Find, using exact string equality. Updated is the only timestamp
 * that changes after creation. Touch sets it, and idle expiry compares it with the time passed in.
 */
#include "webapp/session_table.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>

namespace rxwi {

namespace {

constexpr qint64 kMsecsPerMinute = 60 * 1000;

// Whole minutes between two date-times, fraction cut off. (A day-count clock has to add half
// a millisecond here against rounding; whole milliseconds need nothing of the kind.)
qint64 WholeMinutesBetween(const QDateTime& a, const QDateTime& b) {
    // msecsTo measures the real interval and integer division truncates. For example, 119999 ms
    // gives 1 minute, so an idle limit of 1 keeps the row, while 120000 ms gives 2 and removes it.
    return std::abs(a.msecsTo(b)) / kMsecsPerMinute;
}

}  // namespace

QString NewSessionID() {
    const quint64 bits = QRandomGenerator::system()->generate64();
    // Width 16 with '0' padding keeps the length fixed; a value of 0x1F becomes
    // "000000000000001F".
    return QStringLiteral("%1").arg(bits, 16, 16, QLatin1Char('0')).toUpper();
}

QString TSessionTable::Create(const QString& userName, const QDateTime& now, int maxSessions) {
    // A full table returns "0" before any identifier is generated. A maxSessions of zero or less
    // refuses every session.
    if (Count() >= maxSessions) {
        return QStringLiteral("0");
    }
    const QString sid = NewSessionID();
    rows_.push_back({sid, now, now, userName});
    return sid;
}

std::optional<QString> TSessionTable::Touch(const QString& sid, const QDateTime& now) {
    const auto row = Find(sid);
    if (row == rows_.end()) {
        return std::nullopt;
    }
    row->Updated = now;
    return row->UserName;
}

void TSessionTable::Delete(const QString& sid) {
    const auto row = Find(sid);
    if (row != rows_.end()) {
        rows_.erase(row);
    }
}

void TSessionTable::ExpireIdle(const QDateTime& now, int idleMinutes) {
    std::erase_if(rows_, [&](const TSessionRow& row) {
        // The comparison is strictly greater: with idleMinutes 20, a session idle exactly 20
        // minutes survives this pass.
        return WholeMinutesBetween(row.Updated, now) > idleMinutes;
    });
}

std::vector<TSessionRow>::iterator TSessionTable::Find(const QString& sid) {
    return std::find_if(rows_.begin(), rows_.end(),
                        [&](const TSessionRow& row) { return row.SID == sid; });
}

}  // namespace rxwi
