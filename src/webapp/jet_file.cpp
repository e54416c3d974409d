#include "webapp/jet_file.h"

#include "webapp/access_date_time.h"
#include "webapp/database_error.h"

#include <QFile>
#include <QtEndian>

#include <mdbtools.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace rxwi {

namespace {

// The flags above a row's offset in a data page's row table.
constexpr int kRowOffsetMask = 0x1fff;
// The flags in the top bits of a memo's or OLE object's stored length.
constexpr quint32 kLongValueLengthMask = 0x3fffffff;

[[noreturn]] void Fail(const QString& message) {
    throw DatabaseError(message.toStdString());
}

struct TableDefFree {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefFree>;

struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using GString = std::unique_ptr<char, GFree>;

struct Free {
    void operator()(void* bytes) const { std::free(bytes); }
};

JetValueType ValueTypeOf(int columnType) {
    switch (columnType) {
        case MDB_BOOL:
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_COMPLEX:
            return JetValueType::Integer;
        case MDB_FLOAT:
        case MDB_DOUBLE:
            return JetValueType::Real;
        case MDB_MONEY:
        case MDB_NUMERIC:
            return JetValueType::Numeric;
        case MDB_DATETIME:
        case MDB_TEXT:
        case MDB_MEMO:
        case MDB_REPID:
            return JetValueType::Text;
        default:
            return JetValueType::Blob;
    }
}

// A Single as the double that its shortest decimal text names, so that 0.1 stays 0.1.
double SingleAsDouble(float value) {
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    double result = value;
    std::from_chars(std::begin(text), written.ptr, result);
    return result;
}

class RowReader {
  public:
    RowReader(MdbHandle* mdb, const QString& table) : mdb_(mdb), table_(table) {}

    QVariant Value(MdbColumn* column, const MdbField& field) const {
        // A Yes/No value lives in the row's null mask: a set bit (not null) means Yes.
        if (column->col_type == MDB_BOOL) {
            return field.is_null ? 0 : 1;
        }
        if (field.is_null) {
            return {};
        }
        const uchar* data = mdb_->pg_buf + field.start;
        switch (column->col_type) {
            case MDB_BYTE:
                Require(column, field, 1);
                return int(data[0]);
            case MDB_INT:
                Require(column, field, 2);
                return int(qFromLittleEndian<qint16>(data));
            case MDB_LONGINT:
            case MDB_COMPLEX:
                Require(column, field, 4);
                return qFromLittleEndian<qint32>(data);
            case MDB_MONEY:
                Require(column, field, 8);
                return double(qFromLittleEndian<qint64>(data)) / 10000.0;
            case MDB_FLOAT:
                Require(column, field, 4);
                return SingleAsDouble(qFromLittleEndian<float>(data));
            case MDB_DOUBLE:
                Require(column, field, 8);
                return qFromLittleEndian<double>(data);
            case MDB_DATETIME:
                Require(column, field, 8);
                return AccessDateTimeText(qFromLittleEndian<double>(data));
            case MDB_NUMERIC:
                Require(column, field, 17);
                return Converted(
                    mdb_numeric_to_string(mdb_, field.start, column->col_scale, column->col_prec));
            case MDB_TEXT:
            case MDB_REPID:
                return Converted(mdb_col_to_string(mdb_, mdb_->pg_buf, field.start,
                                                   column->col_type, field.siz));
            case MDB_MEMO:
                return Memo(column, field);
            case MDB_BINARY:
                return QByteArray(reinterpret_cast<const char*>(data), field.siz);
            case MDB_OLE:
                return Ole(column, field);
            default:
                return {};
        }
    }

  private:
    void Require(const MdbColumn* column, const MdbField& field, int size) const {
        if (field.siz < size) {
            Fail(QStringLiteral("table %1: a value of column %2 is cut short")
                     .arg(table_, QString::fromUtf8(column->name)));
        }
    }

    static QString Converted(char* text) {
        const GString owned(text);
        return owned ? QString::fromUtf8(owned.get()) : QString();
    }

    QString Memo(const MdbColumn* column, const MdbField& field) const {
        Require(column, field, MDB_MEMO_OVERHEAD);
        const quint32 stored =
            qFromLittleEndian<quint32>(mdb_->pg_buf + field.start) & kLongValueLengthMask;
        // libmdb converts into a buffer of the bind size and cuts what does not fit; a stored
        // byte never becomes more than three bytes of UTF-8.
        mdb_set_bind_size(mdb_, std::max<size_t>(MDB_BIND_SIZE, size_t(stored) * 3 + 16));
        QString text =
            Converted(mdb_col_to_string(mdb_, mdb_->pg_buf, field.start, MDB_MEMO, field.siz));
        mdb_set_bind_size(mdb_, MDB_BIND_SIZE);
        // libmdb gives an empty text for a memo whose pages it cannot read. Two stored bytes
        // may be no more than the mark of a compressed text.
        if (text.isEmpty() && stored > 2) {
            Fail(QStringLiteral("table %1: a memo of column %2 cannot be read")
                     .arg(table_, QString::fromUtf8(column->name)));
        }
        return text;
    }

    // libmdb reads an OLE object through the column's bound buffer, which the row fetch
    // filled with the object's header.
    QByteArray Ole(MdbColumn* column, const MdbField& field) const {
        Require(column, field, MDB_MEMO_OVERHEAD);
        const quint32 stored =
            qFromLittleEndian<quint32>(mdb_->pg_buf + field.start) & kLongValueLengthMask;
        size_t size = 0;
        const std::unique_ptr<void, Free> bytes(mdb_ole_read_full(mdb_, column, &size));
        if (!bytes || size != stored) {
            Fail(QStringLiteral("table %1: an object of column %2 cannot be read")
                     .arg(table_, QString::fromUtf8(column->name)));
        }
        return QByteArray(static_cast<const char*>(bytes.get()), qsizetype(size));
    }

    MdbHandle* const mdb_;
    const QString& table_;
};

}  // namespace

struct JetFile::Handle {
    explicit Handle(MdbHandle* handle) : mdb(handle) {}
    ~Handle() { mdb_close(mdb); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    MdbHandle* const mdb;
};

JetFile::JetFile(const QString& path) : path_(path) {
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (mdb == nullptr) {
        Fail(QStringLiteral("it cannot be opened as an Access database"));
    }
    handle_ = std::make_unique<Handle>(mdb);
    struct stat status {};
    if (fstat(fileno(mdb->f->stream), &status) != 0 || status.st_size % mdb->fmt->pg_size != 0) {
        Fail(
            QStringLiteral("it is not a whole number of pages long; it is being written or is "
                           "damaged"));
    }
    if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr) {
        Fail(QStringLiteral("its list of tables cannot be read"));
    }
}

JetFile::~JetFile() = default;

void JetFile::ReadTable(const QString& name, const ColumnsSink& onColumns, const RowSink& onRow) {
    MdbHandle* mdb = handle_->mdb;
    QByteArray tableName = name.toUtf8();
    const TableDefPtr table(mdb_read_table_by_name(mdb, tableName.data(), MDB_TABLE));
    if (!table || mdb_read_columns(table.get()) == nullptr) {
        Fail("it has no table " + name);
    }
    const unsigned columnCount = table->num_cols;
    std::vector<MdbColumn*> columns(columnCount);
    QList<JetColumn> described;
    // The buffers OLE columns are bound to; an LVAL chunk never exceeds a page.
    std::vector<std::vector<char>> oleBuffers;
    for (unsigned i = 0; i < columnCount; ++i) {
        columns[i] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        described.append({QString::fromUtf8(columns[i]->name), ValueTypeOf(columns[i]->col_type)});
        if (columns[i]->col_type == MDB_OLE) {
            oleBuffers.emplace_back(MDB_BIND_SIZE);
            mdb_bind_column(table.get(), int(i) + 1, oleBuffers.back().data(), nullptr);
        }
    }
    onColumns(described);

    const RowReader reader(mdb, name);
    std::vector<MdbField> fields(columnCount);
    unsigned rowsRead = 0;
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        // The fetch keeps the row's page in pg_buf and moves cur_row past it. Its null mask,
        // which the fetch does not hand out, tells an empty text from a NULL.
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0 ||
            mdb_crack_row(table.get(), start & kRowOffsetMask, size, fields.data()) < 0) {
            Fail(QStringLiteral("table %1: a row cannot be read").arg(name));
        }
        QVariantList row(columnCount);
        for (unsigned i = 0; i < columnCount; ++i) {
            const MdbField& field = fields[i];
            row[field.colnum] = reader.Value(columns[field.colnum], field);
        }
        onRow(row);
        ++rowsRead;
    }
    if (rowsRead != table->num_rows) {
        Fail(QStringLiteral("table %1: %2 of %3 rows could be read; the file is being written or "
                            "is damaged")
                 .arg(name)
                 .arg(rowsRead)
                 .arg(table->num_rows));
    }
}

}  // namespace rxwi
