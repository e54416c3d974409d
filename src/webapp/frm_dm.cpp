#include "webapp/frm_dm.h"

#include "webapp/chk_exp_sessions_thr.h"
#include "webapp/database_format.h"
#include "webapp/html_escape.h"
#include "webapp/jet_mirror.h"
#include "webapp/odbc_connection_string.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QUrl>

#include <string>
#include <thread>
#include <utility>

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

// How an SQLite database file is opened: read-write, because the update check writes DBInfo
// (the web application itself only reads). Neither mode creates a missing file.
const QString kSqliteOpenMode = QStringLiteral("rw");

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

// A file: URI with an explicit mode, unlike a plain file name, never creates the file.
void OpenSqliteFile(const QString& connection, const QString& path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                       "?mode=" + kSqliteOpenMode);
    if (!db.open()) {
        Fail("Cannot open " + path + ": " + db.lastError().text());
    }
}

// The connection string holds the password; only the driver's message is passed on.
void OpenOdbc(const QString& connection, const QString& path, const DatabaseSettings& settings) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connection);
    if (!db.isValid()) {
        Fail("Cannot open " + path + ": Qt's ODBC driver is not installed");
    }
    db.setDatabaseName(
        OdbcConnectionString(settings.OdbcConnectionString, path, settings.DatabasePassword));
    const bool opened = db.open();
    db.setDatabaseName(QString());
    if (!opened) {
        Fail("Cannot open " + path + ": " + db.lastError().text());
    }
}

void OpenInMemory(const QString& connection) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        Fail("Cannot open an in-memory database: " + db.lastError().text());
    }
}

// Ends a query's walk: a failed step is a database error, not the end of the rows.
void RequireCleanEnd(const QSqlQuery& query) {
    if (query.lastError().isValid()) {
        Fail(query.lastError().text());
    }
}

QVariant FindRepair(QSqlQuery& query, const QString& number) {
    const QueryCloser closer(query);
    query.bindValue(QStringLiteral(":pDvcN"), number);
    Execute(query);
    if (query.next()) {
        return query.value(QStringLiteral("DvcID"));
    }
    RequireCleanEnd(query);
    return {};
}

// A field of the current row as text: integers in decimal, texts whole, NULL as "".
QString FieldText(const QSqlQuery& query, const char* field) {
    return query.value(QLatin1String(field)).toString();
}

QString UserListOptions(QSqlQuery& query) {
    const QueryCloser closer(query);
    Execute(query);
    QString options;
    while (query.next()) {
        options += "<option>" + HtmlEscape(FieldText(query, "UsrNm")) + "</option>";
    }
    RequireCleanEnd(query);
    return options;
}

bool Authenticate(QSqlQuery& query, const QVariant& credentials) {
    if (credentials.typeId() != QMetaType::QStringList) {
        return false;
    }
    const QStringList pair = credentials.toStringList();
    if (pair.size() != 2) {
        return false;
    }
    const QueryCloser closer(query);
    query.bindValue(QStringLiteral(":pUsrNm"), pair[0]);
    query.bindValue(QStringLiteral(":pUsrPwd"), pair[1]);
    Execute(query);
    if (query.next()) {
        return true;
    }
    RequireCleanEnd(query);
    return false;
}

// Where each shown column of the repair list query is, looked up once per run rather than by
// name for every field of every row.
struct RepairListColumns {
    explicit RepairListColumns(const QSqlRecord& record)
        : DvcID(record.indexOf(QStringLiteral("DvcID"))),
          N(record.indexOf(QStringLiteral("N"))),
          Cells{record.indexOf(QStringLiteral("DvcTpNm")), record.indexOf(QStringLiteral("BrndNm")),
                record.indexOf(QStringLiteral("DmgNm")), record.indexOf(QStringLiteral("FDmgNm")),
                record.indexOf(QStringLiteral("StsNm"))} {}

    int DvcID;
    int N;
    int Cells[5];  // DvcTpNm, BrndNm, DmgNm, FDmgNm, StsNm, in the order they are shown
};

// A field of the current row by its position, as text the same way; a column the query lacks
// (-1) gives "".
QString FieldText(const QSqlQuery& query, int index) {
    return index < 0 ? QString() : query.value(index).toString();
}

QString RepairListRows(QSqlQuery& query) {
    const QueryCloser closer(query);
    Execute(query);
    const RepairListColumns columns(query.record());
    QString rows;
    while (query.next()) {
        rows += QLatin1String("<tr><td><a href=\"rpr_dtls.htm?RprID=");
        rows += FieldText(query, columns.DvcID);
        rows += QLatin1String("\">");
        AppendHtmlEscaped(rows, FieldText(query, columns.N));
        rows += QLatin1String("</a></td>");
        for (const int cell : columns.Cells) {
            rows += QLatin1String("<td>");
            AppendHtmlEscaped(rows, FieldText(query, cell));
            rows += QLatin1String("</td>");
        }
        rows += QLatin1String("</tr>");
    }
    RequireCleanEnd(query);
    return rows;
}

}  // namespace

TDM::TDM(ServerOptions options, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      now_(std::move(now)),
      connectionName_("rxwi_dm_" + QString::number(reinterpret_cast<quintptr>(this), 16)) {
    // The period is set at every server start; this one is never used.
    tmrChkExpSesions.setInterval(3600000);
    connect(&tmrChkExpSesions, &QTimer::timeout, this, &TDM::tmrChkExpSesionsTimer);
}

TDM::~TDM() {
    CloseDatabase();
}

void TDM::ConnectDatabase(const QString& databasePath, const DatabaseSettings& settings) {
    CloseDatabase();
    databasePath_ = databasePath;
    settings_ = settings;
    try {
        OpenConnection(databasePath, settings);
        OpenQueries();
    } catch (...) {
        CloseDatabase();
        throw;
    }
}

void TDM::OpenConnection(const QString& databasePath, const DatabaseSettings& settings) {
    const QByteArray head = ReadHeader(databasePath);
    if (settings.Engine == DatabaseSettings::EngineKind::Odbc) {
        OpenOdbc(connectionName_, databasePath, settings);
        dbInfoWritable_ = true;
        return;
    }
    switch (DetectDatabaseFormat(head)) {
        case DatabaseFormat::SQLite:
            OpenSqliteFile(connectionName_, databasePath);
            dbInfoWritable_ = kSqliteOpenMode == QStringLiteral("rw");
            return;
        case DatabaseFormat::Access: {
            OpenInMemory(connectionName_);
            const std::chrono::milliseconds pause = settings.AccessRetryPause;
            jetMirror_ = std::make_unique<JetMirror>(
                databasePath, connectionName_, [pause] { std::this_thread::sleep_for(pause); });
            jetMirror_->Refresh();
            return;
        }
        case DatabaseFormat::Unknown:
            Fail(databasePath + " is not a database file");
    }
}

void TDM::OpenQueries() {
    const QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    Prepare(qrRpr, db, kSqlRpr);
    Prepare(qrUsers, db, kSqlUsers);
    Prepare(qrUsrAuth, db, kSqlUsrAuth);
    Prepare(qrRpr_Lst, db, kSqlRprLst);
    OpenDBInfo();
}

void TDM::OpenDBInfo() {
    qrDBInfo = QSqlQuery(QSqlDatabase::database(connectionName_, false));
    if (!qrDBInfo.exec(kSqlDBInfo)) {
        Fail(qrDBInfo.lastError().text());
    }
    // Fetching every row ends SQLite's read transaction, so the open qrDBInfo does not keep
    // other programs from writing; the rows stay cached, the first one current.
    qrDBInfo.last();
    qrDBInfo.first();
}

void TDM::CloseDatabase() {
    reconnect_ = false;
    jetMirror_.reset();
    dbInfoWritable_ = false;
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

bool TDM::CanWriteDBInfo() const {
    return IsConnected() && dbInfoWritable_;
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

void TDM::RequireConnection() {
    if (reconnect_) {
        try {
            ConnectDatabase(databasePath_, settings_);
        } catch (...) {
            reconnect_ = true;  // the file is still unusable: try again next time
            throw;
        }
    }
    if (!IsConnected()) {
        Fail(QStringLiteral("The database is not open"));
    }
    // The desktop program keeps writing the file: a job entered a moment ago must be found.
    if (jetMirror_ && jetMirror_->Refresh()) {
        OpenDBInfo();
    }
}

void TDM::ExecuteDbOperation(TDbOpRecord& record) {
    try {
        ExecuteOperation(record);
    } catch (const DatabaseError&) {
        // Not when the server has closed the database, and not for a mirrored Access file,
        // which follows its file by itself.
        reconnect_ = reconnect_ || (IsConnected() && !jetMirror_);
        throw;
    }
}

// The session operations need no database: sessions live in memory.
void TDM::ExecuteOperation(TDbOpRecord& record) {
    switch (record.Op) {
        case dboFindRepair:
            RequireConnection();
            record.Value = FindRepair(*record.Target, record.Value.toString());
            return;
        case dboUserListOptions:
            RequireConnection();
            record.Value = UserListOptions(*record.Target);
            return;
        case dboAuthenticate:
            RequireConnection();
            record.Value = Authenticate(*record.Target, record.Value);
            return;
        case dboCreateSession:
            record.Value = tbSessions.Create(record.Value.toString(), now_(), options_.MaxSessions);
            return;
        case dboTouchSession: {
            const std::optional<QString> user = tbSessions.Touch(record.Value.toString(), now_());
            record.Value = user ? QVariant(*user) : QVariant();
            return;
        }
        case dboDeleteSession:
            tbSessions.Delete(record.Value.toString());
            record.Value = QVariant();
            return;
        case dboRepairListRows:
            RequireConnection();
            record.Value = RepairListRows(qrRpr_Lst);
            return;
    }
    throw std::logic_error("Unknown database operation " + std::to_string(record.Op));
}

void TDM::StartSessionTimer(int intervalMs) {
    sessionTimerWanted_ = true;
    tmrChkExpSesions.start(intervalMs);
}

void TDM::StopSessionTimer() {
    sessionTimerWanted_ = false;
    tmrChkExpSesions.stop();
}

void TDM::ExpireSessions() {
    tbSessions.ExpireIdle(now_(), options_.SessionIdleMinutes);
}

void TDM::tmrChkExpSesionsTimer() {
    tmrChkExpSesions.stop();
    {
        TChkExpSessions_Thr thread(*this);
        QEventLoop loop;
        bool finished = false;
        connect(&thread, &QThread::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        thread.start();
        loop.exec();
        // A quit of the application ends the loop early, and makes every later exec() return
        // at once; the pass still needs this thread to run it.
        while (!finished) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        thread.wait();
    }
    if (sessionTimerWanted_) {
        tmrChkExpSesions.start();
    }
}

}  // namespace rxwi
