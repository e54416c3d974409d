// The update check's columns of DBInfo: UChk (the stored update document) and UChkDt (the
// time of the last successful check, UTC). SQLite keeps date-times as ISO-8601 text, as the
// other tables do; other engines take them as date-time values.
#include "webapp/frm_dm.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

namespace rxwi {
namespace {

[[noreturn]] void FailDBInfo(const QString& message) {
    throw DatabaseError(("DBInfo: " + message).toStdString());
}

void Execute(QSqlQuery& query) {
    if (!query.exec()) {
        FailDBInfo(query.lastError().text());
    }
}

// The fields of a stored date-time are UTC, whatever zone the driver hands them over in.
QDateTime FieldsAsUtc(QDateTime value) {
    if (value.isValid() && value.timeSpec() == Qt::LocalTime) {
        value.setTimeZone(QTimeZone::utc());
    }
    return value.toUTC();
}

// Null, and anything that is no date-time, reads as never.
QDateTime UtcFromStored(const QVariant& value) {
    if (value.isNull()) {
        return QDateTime();
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return FieldsAsUtc(value.toDateTime());
    }
    return FieldsAsUtc(QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs));
}

QVariant StoredFromUtc(const QDateTime& utc, const QSqlDatabase& db) {
    const QDateTime value = utc.toUTC();
    if (db.driverName() != QStringLiteral("QSQLITE")) {
        // Without a zone, so that the engine keeps the UTC fields as they are.
        return QDateTime(value.date(), value.time());
    }
    // Milliseconds only when there are any, as the mirrored Access date-times are written.
    const QString format = value.time().msec() != 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                    : QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    return value.toString(format);
}

qint64 RecordCount(const QSqlDatabase& db) {
    QSqlQuery count(db);
    count.setForwardOnly(true);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM DBInfo")) || !count.next()) {
        FailDBInfo(count.lastError().text());
    }
    return count.value(0).toLongLong();
}

}  // namespace

bool TDM::DBInfoIsOpen() const {
    return IsConnected() && !qrDBInfo.lastQuery().isEmpty();
}

std::optional<TDM::DBInfoUChk> TDM::ReadDBInfoUChk() {
    RequireConnection();
    OpenDBInfo();
    if (!qrDBInfo.isValid()) {
        return std::nullopt;
    }
    return DBInfoUChk{qrDBInfo.value(QStringLiteral("UChk")).toByteArray(),
                      UtcFromStored(qrDBInfo.value(QStringLiteral("UChkDt")))};
}

void TDM::WriteDBInfoUChk(const std::optional<QByteArray>& uchk, const QDateTime& uchkDtUtc) {
    if (!CanWriteDBInfo()) {
        FailDBInfo(QStringLiteral("the database is open read-only"));
    }
    const QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    const qint64 records = RecordCount(db);
    // DBInfo is a table of one record. Without a key that all engines share, a table with
    // more records gives no safe way to name the first one, so it is left alone.
    if (records > 1) {
        FailDBInfo(QString::number(records) + " records, one expected");
    }
    const QString set = uchk ? QStringLiteral("UChk = :pUChk, UChkDt = :pUChkDt")
                             : QStringLiteral("UChkDt = :pUChkDt");
    const QString values = uchk ? QStringLiteral("(UChk, UChkDt) VALUES (:pUChk, :pUChkDt)")
                                : QStringLiteral("(UChkDt) VALUES (:pUChkDt)");
    QSqlQuery write(db);
    if (!write.prepare(records == 0 ? "INSERT INTO DBInfo " + values
                                    : "UPDATE DBInfo SET " + set)) {
        FailDBInfo(write.lastError().text());
    }
    if (uchk) {
        write.bindValue(QStringLiteral(":pUChk"), *uchk);
    }
    write.bindValue(QStringLiteral(":pUChkDt"), StoredFromUtc(uchkDtUtc, db));
    Execute(write);
}

}  // namespace rxwi
