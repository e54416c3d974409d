// The data module: the Remontix database connection, the queries of the web application, the
// web sessions with their expiry, and the executor of the database and session operations that
// connection workers hand to the GUI thread.
#pragma once

#include "server/request_event.h"
#include "server/server_options.h"
#include "webapp/database_error.h"
#include "webapp/database_settings.h"
#include "webapp/session_table.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace rxwi {

class JetMirror;

// The operations workers hand to the GUI thread, in this order. Their values:
//   dboFindRepair       repair number (text) -> DvcID of the first matching job, or null
//   dboUserListOptions  none -> "<option>name</option>" per enabled user, names HTML-escaped
//   dboAuthenticate     QStringList {user name, password} -> bool (false for anything else)
//   dboCreateSession    user name -> new session identifier, or "0" when MaxSessions live
//   dboTouchSession     session identifier -> the session's user name, or null
//   dboDeleteSession    session identifier -> null
//   dboRepairListRows   none -> one "<tr>...</tr>" per repair job, newest first, texts
//                       HTML-escaped
enum TDbOperation {
    dboFindRepair,
    dboUserListOptions,
    dboAuthenticate,
    dboCreateSession,
    dboTouchSession,
    dboDeleteSession,
    dboRepairListRows,
};

// One handed-over operation.
struct TDbOpRecord {
    TDbOperation Op;
    QSqlQuery* Target;  // the query the operation runs; null for operations that run none
    QVariant Value;     // the argument on the way in, the result on the way out
};

// Owns the connection to rmntx.mdb, its queries, the session table tbSessions and the timer of
// the session expiry. Lives on the GUI thread; every method except RunDbOperation must be
// called there, and all database and session work runs there. Sessions outlive a close and a
// reopen of the database.
class TDM : public QObject {
    Q_OBJECT
  public:
    // options gives MaxSessions and SessionIdleMinutes; now gives the local date-time that
    // sessions are stamped and judged with.
    explicit TDM(ServerOptions options = {},
                 std::function<QDateTime()> now = &QDateTime::currentDateTime,
                 QObject* parent = nullptr);
    ~TDM() override;

    // Opens the database file at databasePath as settings say, replacing an open connection,
    // and opens qrDBInfo. With EngineKind::Auto the file's format is told from its first
    // bytes, and an Access file is read into an in-memory mirror that every operation first
    // brings up to date with the file. A missing file is never created. Throws DatabaseError
    // with a message fit for the log; neither it nor the log ever holds the password.
    void ConnectDatabase(const QString& databasePath, const DatabaseSettings& settings = {});

    // Closes the connection; nothing happens when it is closed.
    void CloseDatabase();

    bool IsConnected() const;

    // Whether the open database takes writes to DBInfo. False when none is open and for an
    // Access file read with mdbtools, whose mirror refuses every write ("attempt to write a
    // readonly database"); a writer checks this first and reports the database as read-only.
    bool CanWriteDBInfo() const;

    // The update check's columns of DBInfo's first record (frm_dm_dbinfo.cpp).
    struct DBInfoUChk {
        QByteArray UChk;   // the stored update document; empty for null
        QDateTime UChkDt;  // UTC; null when null or not a date-time
    };
    // Whether the database is connected and qrDBInfo has been opened on it.
    bool DBInfoIsOpen() const;
    // Re-reads qrDBInfo from the database; its first record's UChk and UChkDt, or nullopt
    // when DBInfo has none. Throws DatabaseError.
    std::optional<DBInfoUChk> ReadDBInfoUChk();
    // Sets UChkDt and, unless uchk is nullopt, UChk of DBInfo's one record, adding the record
    // when the table is empty. Throws DatabaseError when CanWriteDBInfo() is false, when
    // DBInfo holds more than one record, and when the engine fails.
    void WriteDBInfoUChk(const std::optional<QByteArray>& uchk, const QDateTime& uchkDtUtc);

    // Runs one operation on the GUI thread through sender's SyncCall and returns its result.
    // Worker threads only. A DatabaseError raised there is raised again here.
    QVariant RunDbOperation(SyncCaller& sender, TDbOperation op, const QVariant& value);

    // Sets the period of the session expiry pass and enables its timer (server start).
    void StartSessionTimer(int intervalMs);
    // Disables the timer (server stop); a pass in progress ends without enabling it again.
    void StopSessionTimer();
    bool SessionTimerActive() const { return tmrChkExpSesions.isActive(); }

    // One expiry pass: removes the sessions idle for more than SessionIdleMinutes whole
    // minutes.
    void ExpireSessions();

    // The timer's handler: runs one pass on a TChkExpSessions_Thr and waits for it while this
    // thread goes on serving events (the pass itself and the workers' hand-offs among them),
    // with the timer disabled meanwhile so that passes never overlap. Called by the timer;
    // public so that a pass can be run at once.
    void tmrChkExpSesionsTimer();

  private:
    void OpenConnection(const QString& databasePath, const DatabaseSettings& settings);
    void OpenQueries();
    void OpenDBInfo();
    QSqlQuery* TargetOf(TDbOperation op);
    // Runs the operation; a database failure marks the connection for reopening.
    void ExecuteDbOperation(TDbOpRecord& record);
    void ExecuteOperation(TDbOpRecord& record);
    // Requires an open database and brings a mirrored Access file up to date; call it before
    // every use of the queries. After a failed operation it first opens the database anew.
    void RequireConnection();

    const ServerOptions options_;
    const std::function<QDateTime()> now_;
    const QString connectionName_;
    QSqlQuery qrRpr;
    QSqlQuery qrUsers;
    QSqlQuery qrUsrAuth;
    QSqlQuery qrRpr_Lst;
    QSqlQuery qrDBInfo;
    // The mirror of an open Access file read with mdbtools; null for other databases.
    std::unique_ptr<JetMirror> jetMirror_;
    bool dbInfoWritable_ = false;
    // What the last ConnectDatabase opened, and whether an operation on it failed since: a
    // connection can stay broken after its file was emptied and given back (SQLite keeps the
    // empty schema it saw), so the next operation reconnects (a mirrored Access file follows
    // its file by itself).
    QString databasePath_;
    DatabaseSettings settings_;
    bool reconnect_ = false;
    TSessionTable tbSessions;
    QTimer tmrChkExpSesions;
    // Whether the server wants the timer running; a pass re-enables it only then.
    bool sessionTimerWanted_ = false;
};

}  // namespace rxwi
