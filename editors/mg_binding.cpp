/*
 * Moves one table row between the database and a set of bound controls. open() learns the column
 * names, locate() reads a row and pushes it through the put functions, and post() gathers the
 * pending values into one update. Pending columns sit either in m_dirty, whose values are fetched
 * from the controls when needed, or in m_set, which holds the values themselves; a column is never
 * in both, as modified() and setfield() each remove it from the other.
 */
#include "editors/mg_binding.h"
#include "core/dm.h"
#include "core/sqldb.h"
#include <QSqlQuery>

static QSqlDatabase mg_db() { return sql::db(TDM::base_connection()); }

MgBinding::MgBinding(const QString &table) : m_table(table) {}

void MgBinding::bind(const QString &column, std::function<QVariant()> get, std::function<void(const QVariant &)> put)
{
    m_fields.push_back({column, std::move(get), std::move(put)});
}

bool MgBinding::open()
{
    // Clears m_columns first, since the names are appended below and reopening would list them
    // twice. The bindings in m_fields survive, so they need making only once.
    close();
    QSqlQuery q(mg_db());
    // The table name is one of the fixed item tables, never a value.
    if (!sql::exec(q, QStringLiteral("select * from %1 limit 1").arg(m_table)))
        return false;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m_columns << r.fieldName(i);
    m_open = !m_columns.isEmpty();
    return m_open;
}

void MgBinding::close()
{
    m_open = false;
    m_columns.clear();
    m_row = QSqlRecord();
    m_dirty.clear();
    m_set.clear();
}

qint64 MgBinding::id() const { return current() ? m_row.value(QStringLiteral("id")).toLongLong() : 0; }

QVariant MgBinding::value(const QString &column) const { return current() ? m_row.value(column) : QVariant(); }

bool MgBinding::reload()
{
    // The id must be taken before m_row is emptied. If the read then fails, no row is current.
    const qint64 rid = m_row.value(QStringLiteral("id")).toLongLong();
    m_row = QSqlRecord();
    if (!m_open)
        return false;
    QSqlQuery q(mg_db());
    if (!sql::exec(q, QStringLiteral("select * from %1 where id=:id").arg(m_table), {{QStringLiteral(":id"), rid}}) ||
        !q.next())
        return false;
    m_row = q.record();
    return true;
}

void MgBinding::show()
{
    // Putting a value may make a control report a change; the flag lets modified() ignore it.
    // Without a current row each put gets an invalid QVariant.
    m_loading = true;
    for (const Field &f : m_fields)
        if (f.put)
            f.put(value(f.column));
    m_loading = false;
}

bool MgBinding::locate(qint64 rid)
{
    // Moving drops the pending edit unsaved, so a caller that wants it kept must call post()
    // first.
    m_dirty.clear();
    m_set.clear();
    m_row = QSqlRecord();
    if (!m_open)
        return false;
    QSqlQuery q(mg_db());
    if (sql::exec(q, QStringLiteral("select * from %1 where id=:id").arg(m_table), {{QStringLiteral(":id"), rid}}) &&
        q.next())
        m_row = q.record();
    show();
    return current();
}

void MgBinding::modified(const QString &column)
{
    if (current() && !m_loading) {
        m_dirty.insert(column);
        // The user's newer value wins over an older one set by code.
        m_set.remove(column);
    }
}

QVariant MgBinding::shown(const QString &column) const
{
    if (!current())
        return QVariant();
    if (m_set.contains(column))
        return m_set.value(column);
    if (m_dirty.contains(column))
        for (const Field &f : m_fields)
            if (f.column == column && f.get)
                return f.get();
    return m_row.value(column);
}

void MgBinding::put(const QString &column, const QVariant &v)
{
    // The old flag is restored, not cleared, so a put() made from within show() does not end the
    // loading state early.
    const bool was = m_loading;
    m_loading = true;
    for (const Field &f : m_fields)
        if (f.column == column && f.put)
            f.put(v);
    m_loading = was;
}

void MgBinding::setfield(const QString &column, const QVariant &v)
{
    if (!current())
        return;
    m_set.insert(column, v);
    m_dirty.remove(column);
}

bool MgBinding::post()
{
    if (!current() || !editing())
        return true;
    QVariantMap values;
    for (const Field &f : m_fields)
        if (m_dirty.contains(f.column) && f.get)
            values.insert(f.column, f.get());
    for (auto it = m_set.cbegin(); it != m_set.cend(); ++it)
        values.insert(it.key(), it.value());
    QStringList sets;
    sql::Params p;
    int n = 0;
    // The map runs in key order: pending title and body give "body=:p0,title=:p1".
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Column names come from the table itself; values are bound.
        if (!m_columns.contains(it.key()) || it.key() == QLatin1String("id"))
            continue;
        const QString name = QStringLiteral(":p%1").arg(n++);
        sets << it.key() + QLatin1Char('=') + name;
        p.insert(name, it.value());
    }
    if (!sets.isEmpty()) {
        p.insert(QStringLiteral(":id"), id());
        // Leaving here keeps m_dirty and m_set, so a later post() tries the same edit again.
        if (!sql::exec(mg_db(), QStringLiteral("update %1 set %2 where id=:id").arg(m_table, sets.join(QLatin1Char(','))),
                       p))
            return false;
    }
    m_dirty.clear();
    m_set.clear();
    reload();
    return true;
}

void MgBinding::cancel()
{
    if (!current())
        return;
    const bool had = editing();
    m_dirty.clear();
    m_set.clear();
    if (had) {
        reload();
        show();
    }
}

bool MgBinding::refresh()
{
    if (!current())
        return false;
    if (!post())
        return false;
    return reload();
}
