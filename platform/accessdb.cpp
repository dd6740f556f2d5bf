/*
 * Reads tables of an Access file through mdbtools and hands them out as lists of values.
 * access_open checks the file, sets how values are rendered and loads the catalogue before it
 * passes the handle to an MdbReader, which owns it from then on. Each query opens its own table
 * definition through open_table and frees it before returning, so only the handle lives on between
 * calls. A build without mdbtools yields nullptr for any file.
 */
#include "platform/accessdb.h"
#include <QFileInfo>

#if defined(WH_HAVE_LIBMDB)
extern "C" {
#include <mdbtools.h>
}
#include <vector>

namespace {
// Longest value read from one cell (memo texts of rules stay far below it).
constexpr int kBindSize = 1 << 18;

// Reads through mdbtools' own library: no ODBC set-up, and the file is never written.
class MdbReader final : public TableReader {
public:
    explicit MdbReader(MdbHandle *h) : m_mdb(h) {}
    ~MdbReader() override { mdb_close(m_mdb); }

    bool columns(const QString &table, QStringList &names) override
    {
        MdbTableDef *t = open_table(table);
        if (!t)
            return false;
        names.clear();
        for (unsigned i = 0; i < t->num_cols; ++i) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
            names << QString::fromUtf8(col->name);
        }
        mdb_free_tabledef(t);
        return true;
    }

    bool rows(const QString &table, const QStringList &names, QList<QVariantList> &out) override
    {
        MdbTableDef *t = open_table(table);
        if (!t)
            return false;
        const int n = int(names.size());
        // -1 marks a name not found yet. Case is ignored, so "ID" finds a column stored as "Id".
        std::vector<int> index(n, -1);
        for (int k = 0; k < n; ++k)
            for (unsigned i = 0; i < t->num_cols; ++i) {
                auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
                if (names[k].compare(QString::fromUtf8(col->name), Qt::CaseInsensitive) == 0) {
                    index[k] = int(i);
                    break;
                }
            }
        // One missing column fails the whole call before out is touched.
        for (int k = 0; k < n; ++k)
            if (index[k] < 0) {
                mdb_free_tabledef(t);
                return false;
            }
        // One buffer per table column: unbound columns are skipped by the reader.
        std::vector<std::vector<char>> buf(t->num_cols, std::vector<char>(kBind, '\0'));
        std::vector<int> len(t->num_cols, 0);
        // mdbtools counts columns from 1, so index 0 is bound as column 1. The buffers must stay
        // in place until the last fetch, since fetching writes into them.
        for (int k = 0; k < n; ++k)
            mdb_bind_column(t, index[k] + 1, buf[index[k]].data(), &len[index[k]]);
        mdb_rewind_table(t);
        out.clear();
        while (mdb_fetch_row(t)) {
            QVariantList row;
            for (int k = 0; k < n; ++k) {
                const int i = index[k];
                // A NULL leaves the length at 0; an empty text also does, so both read as NULL
                // only when the column is not a text column.
                auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
                const bool text = col->col_type == MDB_TEXT || col->col_type == MDB_MEMO;
                if (len[i] <= 0)
                    row << (text ? QVariant(QString()) : QVariant());
                else
                    row << QVariant(QString::fromUtf8(buf[i].data(), qMin(len[i], kBind - 1)));
                // Reset so that this row's length cannot carry over to the same cell of the next
                // row.
                len[i] = 0;
            }
            out << row;
        }
        mdb_free_tabledef(t);
        return true;
    }

private:
    static constexpr int kBind = kBindSize;

    MdbTableDef *open_table(const QString &table)
    {
        QByteArray name = table.toUtf8();
        MdbTableDef *t = mdb_read_table_by_name(m_mdb, name.data(), MDB_TABLE);
        if (!t)
            return nullptr;
        if (!mdb_read_columns(t)) {
            mdb_free_tabledef(t);
            return nullptr;
        }
        return t;
    }

    MdbHandle *m_mdb;
};
} // namespace

std::unique_ptr<TableReader> access_open(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return nullptr;
    MdbHandle *h = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
    if (!h)
        return nullptr;
    // Must equal the buffer size used in rows, as mdbtools takes it as the room in each bound
    // buffer.
    mdb_set_bind_size(h, kBindSize);
    mdb_set_date_fmt(h, "%Y-%m-%d %H:%M:%S");
    // open_table looks tables up by name in this catalogue. Until the reader exists, closing the
    // handle falls to this function.
    if (!mdb_read_catalog(h, MDB_TABLE)) {
        mdb_close(h);
        return nullptr;
    }
    return std::make_unique<MdbReader>(h);
}

#else

std::unique_ptr<TableReader> access_open(const QString &) { return nullptr; }

#endif
