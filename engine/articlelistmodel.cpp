/*
 * Holds rows of table list in memory for a Qt view and writes single-row edits back to the
 * database. load() builds and runs the select; open() uses it for the first rows and fetchMore()
 * for later chunks, while reopen() repeats the condition, bound and limit that open() stored. Each
 * held row has its values in kFields order, so index 0 is the id that paging and updates rely on.
 * An edit passes from setData() to update(), which writes the database first and the held row
 * second.
 */
#include "engine/articlelistmodel.h"
#include "core/dm.h"
#include "core/logsink.h"
#include <QBrush>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

// The columns read for a page; the article bodies (paras) stay in the database.
const QStringList kFields = {"id",         "planid",   "title",   "link",    "chkflag",
                             "actionflag", "postflag", "errflag", "posttime"};
// Columns that the lists may write.
const QStringList kWritable = {"title", "link", "actionflag", "postflag"};
// Rows read at a time when a list shows every matching row.
constexpr int kChunk = 256;
// Characters of a value that its hint shows.
constexpr int kHintChars = 500;

bool is_bool(const QString &f)
{
    return f == QLatin1String("chkflag") || f == QLatin1String("actionflag") || f == QLatin1String("postflag");
}

// Gives the article connection, opening it on first use. The handle is fetched again after
// db_opendata(), so callers get the connection as it stands then; without DM they get an invalid
// one.
QSqlDatabase data_db()
{
    QSqlDatabase db = DM ? DM->FconnData() : QSqlDatabase();
    // The article connection opens with its first query.
    if (DM && !db.isOpen()) {
        db_opendata();
        db = DM->FconnData();
    }
    return db;
}

// Characters of a value that a grid cell draws.
constexpr int kCellChars = 1000;

// The first n characters of t, without splitting a surrogate pair.
QString head(const QString &t, int n)
{
    if (t.size() <= n)
        return t;
    // With n = 1000, a high surrogate at index 999 has its partner at index 1000, beyond the cut,
    // so 999 characters are kept.
    return t.left(t.at(n - 1).isHighSurrogate() ? n - 1 : n);
}

} // namespace

QString cell_text(const QString &value) { return head(value, kCellChars); }

TArticleListModel::TArticleListModel(QVector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

QString flag_mark(bool on) { return on ? QStringLiteral("\u2714") : QString(); }

bool TArticleListModel::load(const TListCondition &cond, Edge edge, qint64 edgeid, bool ascending, int limit,
                             QVector<QVector<QVariant>> &rows, QString *error) const
{
    // cond.where must hold its own where clause when an edge is given, since the bound is joined
    // on with " and ".
    QString s = QStringLiteral("select ") + kFields.join(QLatin1Char(',')) + QStringLiteral(" from list") + cond.where;
    sql::Params p = cond.params;
    if (edge != Edge::None) {
        s += edge == Edge::Below ? QStringLiteral(" and id<:edgeid") : QStringLiteral(" and id>:edgeid");
        p.insert(QStringLiteral(":edgeid"), edgeid);
    }
    s += ascending ? QStringLiteral(" order by id asc") : QStringLiteral(" order by id desc");
    if (limit > 0) {
        s += QStringLiteral(" limit :limit");
        p.insert(QStringLiteral(":limit"), limit);
    }
    QSqlQuery q(data_db());
    q.setForwardOnly(true);
    if (!sql::exec(q, s, p, error))
        return false;
    while (q.next()) {
        QVector<QVariant> r(kFields.size());
        for (int i = 0; i < kFields.size(); ++i)
            r[i] = q.value(i);
        rows.append(std::move(r));
    }
    // An ascending read takes the rows nearest above the edge: above id 50 with limit 3 it may
    // read 51, 52, 53, which are turned round to 53, 52, 51. The whole vector is reversed, so it
    // has to come in empty.
    if (ascending)
        std::reverse(rows.begin(), rows.end());
    return true;
}

bool TArticleListModel::open(const TListCondition &cond, Edge edge, qint64 edgeid, bool ascending, int limit,
                             QString *error)
{
    // The opening is stored before the query runs, so reopen() can try it again even after a
    // failure.
    m_cond = cond;
    m_edge = edge;
    m_edgeid = edgeid;
    m_ascending = ascending;
    m_limit = limit;
    m_opened = true;
    QVector<QVector<QVariant>> rows;
    // A list of every matching row starts with one chunk, newest first.
    const bool chunked = limit <= 0;
    // A chunked list ignores ascending, because fetchMore() goes on downwards from the last row
    // held.
    const bool ok = load(cond, edge, edgeid, chunked ? false : ascending, chunked ? kChunk : limit, rows, error);
    beginResetModel();
    m_rows = ok ? std::move(rows) : QVector<QVector<QVariant>>();
    // A full chunk means there may be more. With exactly 256 matching rows, the next fetch comes
    // back empty and ends the reading.
    m_more = ok && chunked && m_rows.size() == kChunk;
    endResetModel();
    return ok;
}

bool TArticleListModel::reopen(QString *error)
{
    if (!m_opened)
        return false;
    // open() assigns to m_cond, so it is given a copy rather than a reference to that same member.
    const TListCondition c = m_cond;
    return open(c, m_edge, m_edgeid, m_ascending, m_limit, error);
}

void TArticleListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_more = false;
    // With the opening forgotten, reopen() answers false until open() is called again.
    m_opened = false;
    endResetModel();
}

qint64 TArticleListModel::count(const TListCondition &cond)
{
    QSqlQuery q(data_db());
    if (!sql::exec(q, QStringLiteral("select count(*) as rcount from list") + cond.where, cond.params) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

bool TArticleListModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && m_more; }

void TArticleListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_more || m_rows.isEmpty())
        return;
    QVector<QVector<QVariant>> rows;
    QString err;
    const qint64 last = m_rows.last().at(0).toLongLong();
    // The chunk continues below the oldest row read so far, within the opening's own bound.
    TListCondition c = m_cond;
    if (m_edge == Edge::Below) {
        // The outer bound needs a placeholder of its own, as load() binds :edgeid to the last
        // row's id.
        c.where += QStringLiteral(" and id<:outeredge");
        c.params.insert(QStringLiteral(":outeredge"), m_edgeid);
    }
    if (!load(c, Edge::Below, last, false, kChunk, rows, &err)) {
        // After a failure the rows already read stay, and canFetchMore() answers false so that the
        // view does not ask again while scrolling.
        m_more = false;
        return;
    }
    m_more = rows.size() == kChunk;
    if (rows.isEmpty())
        return;
    // Qt takes an inclusive range: 256 rows held and 100 new ones give 256 to 355.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + rows.size() - 1);
    m_rows += rows;
    endInsertRows();
}

qint64 TArticleListModel::idAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).at(0).toLongLong() : 0;
}

QVariant TArticleListModel::value(int row, const QString &field) const
{
    const int f = kFields.indexOf(field);
    if (row < 0 || row >= m_rows.size() || f < 0)
        return {};
    return m_rows.at(row).at(f);
}

bool TArticleListModel::update(int row, const QVariantMap &fields)
{
    if (row < 0 || row >= m_rows.size() || fields.isEmpty())
        return false;
    QStringList sets;
    sql::Params p;
    // The keys are checked before anything is written: a single unlisted field refuses the whole
    // update.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // Column names come only from the fixed list; values are bound.
        if (!kWritable.contains(it.key()))
            return false;
        sets << it.key() + QStringLiteral("=:") + it.key();
        p.insert(QLatin1Char(':') + it.key(), is_bool(it.key()) ? QVariant(it.value().toBool() ? 1 : 0) : it.value());
    }
    p.insert(QStringLiteral(":id"), idAt(row));
    QString err;
    if (!sql::exec(data_db(), QStringLiteral("update list set ") + sets.join(QLatin1Char(',')) +
                                  QStringLiteral(" where id=:id"),
                   p, &err))
        return false;
    // The row takes the bound values, so a flag given as true is held as 1, the same as was
    // written.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        m_rows[row][kFields.indexOf(it.key())] = p.value(QLatin1Char(':') + it.key());
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

void TArticleListModel::removeShown(QList<int> rows)
{
    // Rows go from the bottom up so that the remaining numbers stay right: of 2 and 5, row 5 goes
    // first and row 2 is still row 2. A number given twice would take a neighbour as well, hence
    // the unique step.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int r : rows) {
        if (r < 0 || r >= m_rows.size())
            continue;
        beginRemoveRows(QModelIndex(), r, r);
        m_rows.remove(r);
        endRemoveRows();
    }
}

int TArticleListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TArticleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TArticleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QString &f = m_columns.at(index.column()).field;
    const QVariant v = value(index.row(), f);
    // This column is a check box without text, so the other roles get nothing.
    if (f == QLatin1String("actionflag")) {
        if (role == Qt::CheckStateRole)
            return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (f == QLatin1String("chkflag")) {
        if (role == Qt::DisplayRole)
            return flag_mark(v.toInt() != 0);
        // A sensitive article stands out in blue.
        if (role == Qt::ForegroundRole && v.toInt() != 0)
            return QBrush(wincolor(logcolor::blue));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::TextAlignmentRole && f == QLatin1String("errflag"))
        return int(Qt::AlignCenter);
    if (role == Qt::ToolTipRole) {
        // The program's hint window draws a hint as text, never as markup (titles and links
        // come from web pages): the value's own text, and only as much of it as a hint can show.
        QString t = v.toString();
        if (t.size() > kHintChars)
            t = head(t, kHintChars) + QChar(0x2026);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v;
    return {};
}

bool TArticleListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const QString &f = m_columns.at(index.column()).field;
    if (f == QLatin1String("actionflag")) {
        if (role != Qt::CheckStateRole)
            return false;
        return update(index.row(), {{f, value.toInt() == Qt::Checked}});
    }
    // An unchanged text costs no database write; false tells the view that nothing was set.
    if (role != Qt::EditRole || value == this->value(index.row(), f))
        return false;
    return update(index.row(), {{f, value.toString()}});
}

Qt::ItemFlags TArticleListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= m_columns.size())
        return fl;
    const Column &c = m_columns.at(index.column());
    if (c.readonly)
        return fl;
    // Checkable and not editable: a click toggles the box and no cell editor opens.
    if (c.field == QLatin1String("actionflag"))
        return fl | Qt::ItemIsUserCheckable;
    return fl | Qt::ItemIsEditable;
}

QVariant TArticleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).caption;
    // Row headers come from Qt and count from 1, so the numbering starts anew on each page.
    return QAbstractTableModel::headerData(section, orientation, role);
}
