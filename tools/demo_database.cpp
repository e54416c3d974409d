/*
 * Creates a new SQLite file holding the schema, a set of fixed rows and any number of generated
 * repair jobs. MakeDemoDatabase refuses an existing path and has Fill build a ".part" file inside
 * one transaction. It then frees the named connection and renames the file into place; on any
 * failure it deletes the partial file and rethrows. Fill creates the tables and fixed rows through
 * Run, then adds jobs through InsertGeneratedJobs with one prepared statement. Every call uses the
 * same connection name, so two builds must not run at once.
 */
#include "demo_database.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <stdexcept>

namespace rxwi {

namespace {

// Every build uses this name, and MakeDemoDatabase removes the connection after each build,
// whether it succeeded or failed.
const QString kConnection = QStringLiteral("rxwi_demo_database");

// Column types follow the desktop program's tables: date-times as ISO-8601 text, booleans as
// 0/1. N compares without regard to ASCII case, as text comparisons in Access do.
const QStringList kSchema = {
    "CREATE TABLE DvcTp (DvcTpID INTEGER PRIMARY KEY, DvcTpNm TEXT)",
    "CREATE TABLE Brnd (BrndID INTEGER PRIMARY KEY, BrndNm TEXT)",
    "CREATE TABLE DvcSts (StsID INTEGER PRIMARY KEY, StsNm TEXT, StsClr INTEGER)",
    "CREATE TABLE Usr (UsrID INTEGER PRIMARY KEY, UsrNm TEXT, UsrPwd TEXT, "
    "Enabled INTEGER NOT NULL DEFAULT 0, Rights INTEGER)",
    "CREATE TABLE DBInfo (DBVer INTEGER, UChk BLOB, UChkDt TEXT)",
    "CREATE TABLE Dvc (DvcID INTEGER PRIMARY KEY AUTOINCREMENT, N TEXT COLLATE NOCASE, Dt TEXT, "
    "DvcTp INTEGER, Brnd INTEGER, Mdl TEXT, SrlN TEXT, DmgNm TEXT, FDmgNm TEXT, LSts INTEGER, "
    "Prc NUMERIC)",
};

// Ids are explicit, so Dvc ids 1 to 6 are taken and AUTOINCREMENT gives generated jobs ids from 7.
// The rows include a duplicate N "77", nulls, markup, "&", "%" and a newline made with char(10).
const QStringList kFixedRows = {
    "INSERT INTO DvcTp VALUES (1, 'Ноутбук'), (2, 'Телефон'), (3, 'Планшет'), (4, 'Монитор'), "
    "(5, 'Принтер')",
    "INSERT INTO Brnd VALUES (1, 'Lenovo'), (2, 'Samsung'), (3, 'Asus'), (4, 'HP'), "
    "(5, 'Xiaomi'), (6, 'Apple')",
    "INSERT INTO DvcSts VALUES (1, 'Принят', 16777215), (2, 'В работе', 65535), "
    "(3, 'Ждёт запчасть', 255), (4, 'Готов', 65280), (5, 'Выдан', 12632256)",
    "INSERT INTO Usr VALUES (1, 'Иванов', 'p&ss=1', 1, 1), (2, 'Петров', 'old', 0, 1), "
    "(3, 'admin', 'admin', 1, 255), (4, '<Мастер & Co>', 'm', 1, 1)",
    "INSERT INTO DBInfo VALUES (1, NULL, NULL)",
    "INSERT INTO Dvc VALUES "
    "(1, '57', '2024-01-05T09:00:00', 1, 1, 'ThinkPad E15', 'PF1X2Y3Z', 'Не включается', "
    "'Пробит конденсатор' || char(10) || 'Замена', 2, 3500), "
    "(2, 'AB', '2024-03-01T09:00:00', 2, NULL, 'Note 8', '', 'Треснул экран', NULL, 4, 4200), "
    "(3, 'Z-9', '2023-12-31T09:00:00', NULL, NULL, '', '', '<b>жирный</b> & co', NULL, NULL, 0), "
    "(4, '77', '2024-02-01T09:00:00', 1, 3, 'X515', 'K1', 'дубль 1', '', 2, 0), "
    "(5, '77', '2024-02-02T09:00:00', 1, 3, 'X515', 'K2', 'дубль 2', '', 2, 0), "
    "(6, '52', '2022-08-19T09:00:00', 3, 1, 'Tab M10', 'HA0Q', 'тест %', '', 5, 900)",
};

// These lists are cycled by job index modulo their size.
const QStringList kModels = {"ThinkPad T480", "Galaxy A52",   "ZenBook 14",
                             "LaserJet 1020", "Redmi Note 9", "iPhone 11"};
const QStringList kFaults = {"Не включается",   "Разбит экран",         "Не заряжается",
                             "Залит жидкостью", "Шумит вентилятор",     "Не печатает",
                             "Нет изображения", "Зависает при загрузке"};
// The first entry is empty, so every job with i % 6 == 0 has no found fault.
const QStringList kFoundFaults = {"",
                                  "Замена разъёма питания",
                                  "Замена матрицы",
                                  "Чистка после залития\nЗамена контроллера",
                                  "Замена кулера, чистка",
                                  "Прошивка"};

// The SQL text is put in front of the error so the message shows which statement failed.
void Run(QSqlQuery& query, const QString& sql) {
    if (!query.exec(sql)) {
        throw std::runtime_error((sql + ": " + query.lastError().text()).toStdString());
    }
}

// Null for every n-th job, so the list has rows without type, brand or status.
QVariant EveryNthNull(int i, int n, int value) {
    // For example, n = 11 gives null at i = 10, 21 and 32, and the value everywhere else.
    return i % n == n - 1 ? QVariant() : QVariant(value);
}

void InsertGeneratedJobs(QSqlQuery& query, int count) {
    // The statement is prepared once and reused for every job, so the ten addBindValue calls below
    // must keep the order of the placeholders.
    if (!query.prepare("INSERT INTO Dvc (N, Dt, DvcTp, Brnd, Mdl, SrlN, DmgNm, FDmgNm, LSts, Prc) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {
        throw std::runtime_error(query.lastError().text().toStdString());
    }
    // At half past, so that no generated job shares its time with a fixed one.
    const QDateTime newest(QDate(2024, 1, 1), QTime(0, 30), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        // Job i is 5 * (i + 1) hours before newest. For example, i = 0 gets 19:30 and i = 1 gets
        // 14:30 on the day before.
        const QDateTime dt = newest.addSecs(-5LL * 3600 * (i + 1));
        query.addBindValue(QString::number(1000 + i));
        query.addBindValue(dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
        // Type cycles 1 to 5 and is null every 11th job. Brand cycles 1 to 6 and is null every
        // 9th. Status is null every 13th.
        query.addBindValue(EveryNthNull(i, 11, 1 + i % 5));
        query.addBindValue(EveryNthNull(i, 9, 1 + i % 6));
        query.addBindValue(kModels[i % kModels.size()]);
        // Serials are SN100000, SN100037, SN100074 and so on.
        query.addBindValue(QStringLiteral("SN%1").arg(100000 + i * 37));
        query.addBindValue(kFaults[i % kFaults.size()]);
        query.addBindValue(kFoundFaults[i % kFoundFaults.size()]);
        query.addBindValue(EveryNthNull(i, 13, 1 + i % 5));
        // Price runs from 500 to 5250 in steps of 250 and repeats every 20 jobs.
        query.addBindValue(500 + (i % 20) * 250);
        if (!query.exec()) {
            throw std::runtime_error(query.lastError().text().toStdString());
        }
    }
}

void Fill(const QString& path, int generatedJobs) {
    // The QSQLITE driver creates the file on open when it does not exist.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    db.setDatabaseName(path);
    if (!db.open()) {
        throw std::runtime_error(db.lastError().text().toStdString());
    }
    QSqlQuery query(db);
    // With one transaction, all the inserts reach the file together at commit.
    db.transaction();
    // The schema comes first, so the tables exist before the fixed rows are inserted.
    for (const QString& sql : kSchema + kFixedRows) {
        Run(query, sql);
    }
    InsertGeneratedJobs(query, generatedJobs);
    if (!db.commit()) {
        throw std::runtime_error(db.lastError().text().toStdString());
    }
}

}  // namespace

void MakeDemoDatabase(const QString& path, int generatedJobs) {
    // Refuses to overwrite an existing database.
    if (QFile::exists(path)) {
        throw std::runtime_error(path.toStdString() + " exists already; remove it first");
    }
    // Built under a temporary name so that a failure never leaves a half-made database.
    const QString partial = path + ".part";
    // Clears a ".part" file left by an earlier failed run.
    QFile::remove(partial);
    try {
        Fill(partial, generatedJobs);
    } catch (...) {
        // By now Fill's QSqlDatabase has been destroyed, so the connection can be removed and the
        // file closed before it is deleted.
        QSqlDatabase::removeDatabase(kConnection);
        QFile::remove(partial);
        throw;
    }
    QSqlDatabase::removeDatabase(kConnection);
    // QFile::rename fails if path has appeared in the meantime; the partial file is deleted then.
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw std::runtime_error("Cannot rename " + partial.toStdString() + " to " +
                                 path.toStdString());
    }
}

}  // namespace rxwi
