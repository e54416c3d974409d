// The web sessions of logged-in staff: an in-memory table that lives as long as the program.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace rxwi {

// A fresh session identifier: 16 upper-case hexadecimal digits encoding 64 bits from the
// system's cryptographically secure random source. Never "0". Any thread.
QString NewSessionID();

// One row of tbSessions.
struct TSessionRow {
    QString SID;
    QDateTime Started;  // local time the session was opened
    QDateTime Updated;  // local time the session was last used
    QString UserName;   // the user name given at login
};

// tbSessions: the live sessions, oldest first. Identifiers are compared exactly (letter case
// counts) and the first matching row is taken. Not thread-safe: the data module keeps it on
// the GUI thread.
class TSessionTable {
  public:
    int Count() const { return static_cast<int>(rows_.size()); }

    // Opens a session for userName, used now, unless maxSessions sessions live already.
    // Gives its identifier, or "0" (and changes nothing) when the table is full.
    QString Create(const QString& userName, const QDateTime& now, int maxSessions);

    // Marks the session sid as used now and gives its user name; nothing when no session has
    // that identifier.
    std::optional<QString> Touch(const QString& sid, const QDateTime& now);

    // Removes the session sid; nothing happens when there is none.
    void Delete(const QString& sid);

    // Removes every session idle for more than idleMinutes whole minutes at now: the time
    // between its last use and now (in either direction, so a clock set back does not keep a
    // session alive), fraction of a minute cut off.
    void ExpireIdle(const QDateTime& now, int idleMinutes);

  private:
    std::vector<TSessionRow>::iterator Find(const QString& sid);

    std::vector<TSessionRow> rows_;
};

}  // namespace rxwi
