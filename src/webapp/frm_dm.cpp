#include "webapp/frm_dm.h"

#include "webapp/database_format.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>

#include <string>

namespace rxwi {

namespace {

const QString kSqlRpr = QStringLiteral("SELECT DvcID FROM Dvc WHERE N = :pDvcN;");
const QString kSqlUsers = QStringLiteral(
    "SELECT UsrID, UsrNm, UsrPwd, Enabled FROM Usr WHERE Enabled=true ORDER BY UsrNm;");
const QString kSqlUsrAuth = QStringLiteral(
    "SELECT UsrID FROM Usr WHERE  (Enabled=true) AND (UsrNm=:pUsrNm) AND (UsrPwd=:pUsrPwd);");
const QString kSqlRprLst = QStringLiteral(
    "SELECT Dvc.N, DvcTp.DvcTpNm, Brnd.BrndNm, Dvc.DmgNm, Dvc.FDmgNm, DvcSts.StsNm, Dvc.DvcID, "
    "Dvc.Dt\n"
    "FROM DvcSts RIGHT JOIN (Brnd RIGHT JOIN (DvcTp RIGHT JOIN Dvc ON DvcTp.DvcTpID = Dvc.DvcTp) "
    "ON Brnd.BrndID = Dvc.Brnd) ON DvcSts.StsID = Dvc.LSts\n"
    "ORDER BY Dvc.Dt DESC;");
const QString kSqlDBInfo = QStringLiteral("select * from DBInfo");

// How the database file is opened. The web application only reads; the update check, which
// writes DBInfo, needs "rw" here. Neither mode creates a missing file.
const QString kSqliteOpenMode = QStringLiteral("ro");

[[noreturn]] void Fail(const QString& message) {
    throw DatabaseError(message.toStdString());
}

// Closes a query (keeping it prepared) on every way out of an operation.
class QueryCloser {
  public:
    explicit QueryCloser(QSqlQuery& query) : query_(query) {}
    ~QueryCloser() { query_.finish(); }
    QueryCloser(const QueryCloser&) = delete;
    QueryCloser& operator=(const QueryCloser&) = delete;

  private:
    QSqlQuery& query_;
};

void Execute(QSqlQuery& query) {
    if (!query.exec()) {
        Fail(query.lastError().text());
    }
}

void Prepare(QSqlQuery& query, const QSqlDatabase& db, const QString& sql) {
    query = QSqlQuery(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        Fail(query.lastError().text());
    }
}

QByteArray ReadHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("Cannot open " + path + ": " + file.errorString());
    }
    return file.read(kDatabaseHeaderSize);
}

QVariant FindRepair(QSqlQuery& query, const QString& number) {
    const QueryCloser closer(query);
    query.bindValue(QStringLiteral(":pDvcN"), number);
    Execute(query);
    if (query.next()) {
        return query.value(QStringLiteral("DvcID"));
    }
    if (query.lastError().isValid()) {
        Fail(query.lastError().text());
    }
    return {};
}

}  // namespace

TDM::TDM(QObject* parent)
    : QObject(parent),
      connectionName_("rxwi_dm_" + QString::number(reinterpret_cast<quintptr>(this), 16)) {}

TDM::~TDM() {
    CloseDatabase();
}

void TDM::ConnectDatabase(const QString& databasePath) {
    CloseDatabase();
    try {
        OpenConnection(databasePath);
        OpenQueries();
    } catch (...) {
        CloseDatabase();
        throw;
    }
}

void TDM::OpenConnection(const QString& databasePath) {
    switch (DetectDatabaseFormat(ReadHeader(databasePath))) {
        case DatabaseFormat::SQLite:
            break;
        case DatabaseFormat::Access:
            Fail(databasePath +
                 " is an Access (Jet/ACE) database; Access databases are not supported on this "
                 "platform yet");
        case DatabaseFormat::Unknown:
            Fail(databasePath + " is not a database file");
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    // A file: URI with an explicit mode, unlike a plain file name, never creates the file.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(QUrl::fromLocalFile(databasePath).toString(QUrl::FullyEncoded) +
                       "?mode=" + kSqliteOpenMode);
    if (!db.open()) {
        Fail("Cannot open " + databasePath + ": " + db.lastError().text());
    }
}

void TDM::OpenQueries() {
    const QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    Prepare(qrRpr, db, kSqlRpr);
    Prepare(qrUsers, db, kSqlUsers);
    Prepare(qrUsrAuth, db, kSqlUsrAuth);
    Prepare(qrRpr_Lst, db, kSqlRprLst);

    qrDBInfo = QSqlQuery(db);
    if (!qrDBInfo.exec(kSqlDBInfo)) {
        Fail(qrDBInfo.lastError().text());
    }
    // Fetching every row ends SQLite's read transaction, so the open qrDBInfo does not keep
    // other programs from writing; the rows stay cached, the first one current.
    qrDBInfo.last();
    qrDBInfo.first();
}

void TDM::CloseDatabase() {
    for (QSqlQuery* query : {&qrRpr, &qrUsers, &qrUsrAuth, &qrRpr_Lst, &qrDBInfo}) {
        *query = QSqlQuery();
    }
    if (!QSqlDatabase::contains(connectionName_)) {
        return;
    }
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool TDM::IsConnected() const {
    return QSqlDatabase::contains(connectionName_) &&
           QSqlDatabase::database(connectionName_, false).isOpen();
}

QVariant TDM::RunDbOperation(SyncCaller& sender, TDbOperation op, const QVariant& value) {
    TDbOpRecord record{op, TargetOf(op), value};
    sender.SyncCall([this, &record] { ExecuteDbOperation(record); });
    return record.Value;
}

QSqlQuery* TDM::TargetOf(TDbOperation op) {
    switch (op) {
        case dboFindRepair:
            return &qrRpr;
        case dboUserListOptions:
            return &qrUsers;
        case dboAuthenticate:
            return &qrUsrAuth;
        default:
            return nullptr;
    }
}

void TDM::ExecuteDbOperation(TDbOpRecord& record) {
    if (!IsConnected()) {
        Fail(QStringLiteral("The database is not open"));
    }
    switch (record.Op) {
        case dboFindRepair:
            record.Value = FindRepair(*record.Target, record.Value.toString());
            return;
        default:
            throw std::logic_error("Database operation " + std::to_string(record.Op) +
                                   " is not implemented");
    }
}

}  // namespace rxwi
