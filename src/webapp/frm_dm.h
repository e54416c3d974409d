// The data module: the Remontix database connection, the queries of the web application and
// the executor of the database operations that connection workers hand to the GUI thread.
#pragma once

#include "server/request_event.h"

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace rxwi {

// A database failure; what() carries the database engine's message.
class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The operations workers hand to the GUI thread, in this order.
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

// Owns the connection to rmntx.mdb and its queries. Lives on the GUI thread; every method
// except RunDbOperation must be called there, and all database work runs there.
class TDM : public QObject {
    Q_OBJECT
  public:
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    // Opens the database file at databasePath, replacing an open connection, and opens
    // qrDBInfo. The file's format is told from its first bytes; a missing file is never
    // created. Throws DatabaseError with a message fit for the log.
    void ConnectDatabase(const QString& databasePath);

    // Closes the connection; nothing happens when it is closed.
    void CloseDatabase();

    bool IsConnected() const;

    // Runs one operation on the GUI thread through sender's SyncCall and returns its result.
    // Worker threads only. A DatabaseError raised there is raised again here.
    QVariant RunDbOperation(SyncCaller& sender, TDbOperation op, const QVariant& value);

  private:
    void OpenConnection(const QString& databasePath);
    void OpenQueries();
    QSqlQuery* TargetOf(TDbOperation op);
    void ExecuteDbOperation(TDbOpRecord& record);

    const QString connectionName_;
    QSqlQuery qrRpr;
    QSqlQuery qrUsers;
    QSqlQuery qrUsrAuth;
    QSqlQuery qrRpr_Lst;
    QSqlQuery qrDBInfo;
};

}  // namespace rxwi
