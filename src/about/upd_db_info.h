// TUpdDBInfo: the dataset the update check keeps its document in, with the columns UChk and
// UChkDt. While the server runs it is DBInfo in the Remontix database (TDMDBInfo); otherwise
// the in-memory tbTmpDBInfo (TTmpDBInfo). GUI thread only.
#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace rxwi {

// The current record's two columns.
struct TUpdRecord {
    QByteArray UChk;   // the stored (padded) document; empty for null
    QDateTime UChkDt;  // UTC; null when never checked
};

class TUpdDBInfo {
  public:
    virtual ~TUpdDBInfo() = default;

    // Whether the dataset can be read: for DBInfo, the database is connected and its query
    // open.
    virtual bool IsOpen() const = 0;

    // The current record, which is the first one; nullopt when the dataset has none. A
    // database dataset is refreshed from the database first. Throws an exception with a
    // message when that fails.
    virtual std::optional<TUpdRecord> Read() = 0;

    // Edits the current record, or adds one when the dataset has none, and posts it: UChkDt
    // always, UChk unless it is nullopt. Throws an exception with a message when that fails.
    virtual void Write(const std::optional<QByteArray>& uchk, const QDateTime& uchkDt) = 0;
};

}  // namespace rxwi
