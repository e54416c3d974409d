// Reading the tables of an Access database file (Jet 3/4 .mdb, ACE .accdb) with libmdb.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace rxwi {

// The SQLite type that a column's values are kept as.
enum class JetValueType { Integer, Real, Numeric, Text, Blob };

struct JetColumn {
    QString Name;
    JetValueType Type;
};

// One Access file, opened read-only. Values come converted: Yes/No as 0 or 1; Byte, Integer
// and Long Integer as integers; Single and Double as doubles; Currency as a double and Decimal
// as its decimal text (both Numeric); Date/Time as AccessDateTimeText; Text, Memo and
// Replication ID as UTF-8 text, whole; Binary and OLE Object as bytes; NULL as a null
// QVariant. The file's password is not needed to read it. Error messages speak of the file
// as "it" and leave naming it to the caller.
// One thread at a time per object; objects on different threads are independent.
class JetFile {
  public:
    using ColumnsSink = std::function<void(const QList<JetColumn>&)>;
    using RowSink = std::function<void(const QVariantList&)>;

    // Opens path. Throws DatabaseError when it cannot be opened as an Access file or is not a
    // whole number of pages long (it is being copied or extended).
    explicit JetFile(const QString& path);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // Reads the table called name (in any letter case): onColumns once with its columns, then
    // onRow with each row, values in column order, in the file's order of rows. Throws
    // DatabaseError when there is no such table, when a value cannot be read, and when the
    // rows read are not as many as the table's definition counts (the file is being written
    // or is damaged); the sinks may have been called by then.
    void ReadTable(const QString& name, const ColumnsSink& onColumns, const RowSink& onRow);

  private:
    struct Handle;
    const QString path_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace rxwi
