/*
 * Copies the tables listed in kTables from the Access file into the SQLite connection, and decides
 * when that copy must be redone. Refresh compares the file's size and modification time with the
 * stamp of the last good read; when they differ, it calls ReadFile up to kReadAttempts times,
 * pausing between tries. ReadFile opens a MirrorWrite, which lifts query_only and starts a
 * transaction. For each table it drops it, recreates it from the columns JetFile reports and
 * inserts each row through one prepared statement. It then checks the stamp again and commits only
 * if the file did not change meanwhile.
 */
#include "webapp/jet_mirror.h"

#include "webapp/database_error.h"
#include "webapp/jet_file.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <chrono>
#include <system_error>
#include <utility>

namespace rxwi {

namespace {

// Refresh makes this many attempts in all. The last failure is thrown again with the path in front
// of its message.
constexpr int kReadAttempts = 3;
// A file modified less than this long before a read began may change again within the same
// tick of the file system's clock.
constexpr std::chrono::seconds kSettleTime{1};

struct MirroredTable {
    QString Name;
    // Text columns that compare without regard to ASCII case, as in the demo database.
    QStringList CaseInsensitiveColumns;
};

// All tables are copied in this order inside one transaction, so they come from the same open file
// and are committed together.
const MirroredTable kTables[] = {
    {QStringLiteral("Dvc"), {QStringLiteral("N")}},
    {QStringLiteral("DvcTp"), {}},
    {QStringLiteral("Brnd"), {}},
    {QStringLiteral("DvcSts"), {}},
    {QStringLiteral("Usr"), {}},
    {QStringLiteral("DBInfo"), {}},
};

// Every failure in this file becomes a DatabaseError, which is the only exception Refresh catches
// and retries.
[[noreturn]] void Fail(const QString& message) {
    throw DatabaseError(message.toStdString());
}

void Exec(QSqlQuery& query, const QString& sql) {
    if (!query.exec(sql)) {
        Fail(query.lastError().text());
    }
}

// Doubles any quote inside the name and wraps it in quotes, so a"b becomes "a""b".
QString Quoted(const QString& name) {
    return '"' + QString(name).replace('"', QStringLiteral("\"\"")) + '"';
}

QString SqlType(JetValueType type) {
    switch (type) {
        case JetValueType::Integer:
            return QStringLiteral("INTEGER");
        case JetValueType::Real:
            return QStringLiteral("REAL");
        case JetValueType::Numeric:
            return QStringLiteral("NUMERIC");
        case JetValueType::Text:
            return QStringLiteral("TEXT");
        case JetValueType::Blob:
            return QStringLiteral("BLOB");
    }
    // Reached only for a value outside the enum's five cases.
    return QStringLiteral("BLOB");
}

// Example: columns N (Text) and X (Integer) for Dvc give CREATE TABLE "Dvc" ("N" TEXT COLLATE
// NOCASE, "X" INTEGER). The name check ignores case, so a column called n would also get NOCASE.
QString CreateTableSql(const MirroredTable& table, const QList<JetColumn>& columns) {
    QStringList definitions;
    for (const JetColumn& column : columns) {
        QString definition = Quoted(column.Name) + ' ' + SqlType(column.Type);
        if (column.Type == JetValueType::Text &&
            table.CaseInsensitiveColumns.contains(column.Name, Qt::CaseInsensitive)) {
            definition += QStringLiteral(" COLLATE NOCASE");
        }
        definitions << definition;
    }
    return "CREATE TABLE " + Quoted(table.Name) + " (" + definitions.join(", ") + ')';
}

// Example: columnCount 3 gives INSERT INTO "Dvc" VALUES (?, ?, ?).
QString InsertSql(const QString& table, qsizetype columnCount) {
    QStringList placeholders;
    placeholders.fill(QStringLiteral("?"), columnCount);
    return "INSERT INTO " + Quoted(table) + " VALUES (" + placeholders.join(", ") + ')';
}

// The drop runs inside the MirrorWrite transaction, so a failed read's rollback restores the old
// table. createTable must run before insertRow, because it prepares the insert on the same query
// that insertRow binds and executes.
void CopyTable(JetFile& file, QSqlQuery& query, const MirroredTable& table) {
    Exec(query, "DROP TABLE IF EXISTS " + Quoted(table.Name));
    const auto createTable = [&](const QList<JetColumn>& columns) {
        Exec(query, CreateTableSql(table, columns));
        if (!query.prepare(InsertSql(table.Name, columns.size()))) {
            Fail(query.lastError().text());
        }
    };
    const auto insertRow = [&](const QVariantList& row) {
        // Binds by position; the row's values come in column order, matching the placeholders.
        for (qsizetype i = 0; i < row.size(); ++i) {
            query.bindValue(int(i), row[i]);
        }
        if (!query.exec()) {
            Fail(query.lastError().text());
        }
    };
    file.ReadTable(table.Name, createTable, insertRow);
}

// Opens the connection for writing in one transaction; unless Commit() is called, the
// transaction is rolled back. Either way the connection is read-only again afterwards.
class MirrorWrite {
  public:
    // query_ is built from db_ after the move, which depends on db_ being declared before query_.
    // If the transaction cannot start, read-only is restored here, because the destructor does not
    // run for a constructor that throws.
    explicit MirrorWrite(QSqlDatabase db) : db_(std::move(db)), query_(db_) {
        Exec(query_, QStringLiteral("PRAGMA query_only = 0"));
        if (!db_.transaction()) {
            SetReadOnly();
            Fail(db_.lastError().text());
        }
    }
    // Runs when ReadFile throws, so a failed read rolls back every drop and insert, and the tables
    // keep the last good read.
    ~MirrorWrite() {
        if (!committed_) {
            db_.rollback();
        }
        SetReadOnly();
    }
    MirrorWrite(const MirrorWrite&) = delete;
    MirrorWrite& operator=(const MirrorWrite&) = delete;

    QSqlQuery& Query() { return query_; }

    void Commit() {
        // Ends the active prepared insert on query_ before the commit is attempted.
        query_.finish();
        if (!db_.commit()) {
            Fail(db_.lastError().text());
        }
        committed_ = true;
    }

  private:
    // The result of this exec is not checked.
    void SetReadOnly() { query_.exec(QStringLiteral("PRAGMA query_only = 1")); }

    QSqlDatabase db_;
    QSqlQuery query_;
    bool committed_ = false;
};

}  // namespace

JetMirror::JetMirror(QString path, QString connectionName, std::function<void()> pauseBeforeRetry)
    : path_(std::move(path)),
      connectionName_(std::move(connectionName)),
      pauseBeforeRetry_(std::move(pauseBeforeRetry)) {}

bool JetMirror::Refresh() {
    std::error_code error;
    // StampOfFile runs before !error is tested, so error holds the result of that call. Any stamp
    // error forces a read, as does a missing mirrored_.
    if (mirrored_ && StampOfFile(error) == *mirrored_ && !error) {
        return false;
    }
    // A successful attempt returns at once, so pauseBeforeRetry_ runs only after failures.
    // Attempts 1 and 2 pause; a third failure throws from inside the catch.
    for (int attempt = 1;; ++attempt) {
        try {
            ReadFile();
            return true;
        } catch (const DatabaseError& e) {
            if (attempt == kReadAttempts) {
                Fail("Cannot read " + path_ + ": " + QString::fromStdString(e.what()));
            }
        }
        pauseBeforeRetry_();
    }
}

JetMirror::FileStamp JetMirror::StampOfFile(std::error_code& error) const {
    const std::filesystem::path file(QFile::encodeName(path_).toStdString());
    FileStamp stamp;
    // If the size cannot be read, Modified keeps its default value and the error is passed on to
    // the caller.
    stamp.Size = std::filesystem::file_size(file, error);
    if (!error) {
        stamp.Modified = std::filesystem::last_write_time(file, error);
    }
    return stamp;
}

void JetMirror::ReadFile() {
    // Taken before the stamp, so the settle check below measures the file's age against the start
    // of the read.
    const auto started = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    const FileStamp before = StampOfFile(error);
    if (error) {
        Fail(QString::fromStdString(error.message()));
    }
    // The write transaction begins before the Access file is opened. A JetFile that fails to open
    // therefore also goes through the rollback and restores read-only.
    MirrorWrite write(QSqlDatabase::database(connectionName_, false));
    JetFile file(path_);
    for (const MirroredTable& table : kTables) {
        CopyTable(file, write.Query(), table);
    }
    // Checked after every table is copied but before the commit. A file that changed mid-read
    // fails this attempt, and its partial copy is rolled back.
    if (StampOfFile(error) != before || error) {
        Fail(QStringLiteral("it changed while it was read"));
    }
    write.Commit();
    // Only a stamp older than one second before the read began is remembered, because a later
    // change within the same clock tick could leave it unchanged.
    if (before.Modified < started - kSettleTime) {
        mirrored_ = before;
    } else {
        mirrored_.reset();
    }
}

}  // namespace rxwi
