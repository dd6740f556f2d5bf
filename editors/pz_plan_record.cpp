/*
 * One row of the table is kept as a record, with changed columns in a hash beside it until they
 * are written. Readers go through value(), which prefers an edit over the row, and a successful
 * post() folds the edits into the row so that both agree without another read. open() has to
 * succeed before locate() or set() has any effect.
 */
#include "editors/pz_plan_record.h"
#include "core/dm.h"
#include "core/sqldb.h"
#include <QSqlField>
#include <QSqlQuery>

static QSqlDatabase base_db() { return sql::db(TDM::base_connection()); }

bool PlanRecord::read(const QString &id)
{
    QSqlQuery q(base_db());
    if (!sql::exec(q, QStringLiteral("select * from plan where id=:id"), {{QStringLiteral(":id"), id.toLongLong()}}))
        return false;
    if (!q.next())
        return false;
    // m_row is replaced only once a row was fetched, so a failed read leaves the former row in
    // place.
    m_row = q.record();
    return true;
}

bool PlanRecord::open()
{
    close();
    QSqlQuery q(base_db());
    if (!sql::exec(q, QStringLiteral("select id from plan order by g_id,name limit 1")))
        return false;
    m_open = true;
    if (q.next())
        read(q.value(0).toString());
    return true;
}

void PlanRecord::close()
{
    m_open = false;
    m_row = QSqlRecord();
    m_edits.clear();
}

QString PlanRecord::id() const { return hasRow() ? m_row.value(QStringLiteral("id")).toString() : QString(); }

bool PlanRecord::locate(const QString &id)
{
    if (!m_open)
        return false;
    // Asking for the current row posts nothing: its pending edits stay pending.
    if (hasRow() && this->id() == id)
        return true;
    post();
    m_edits.clear();
    QSqlRecord keep = m_row;
    if (read(id))
        return true;
    m_row = keep;
    return false;
}

QVariant PlanRecord::value(const QString &column) const
{
    const auto it = m_edits.constFind(column.toLower());
    return it != m_edits.constEnd() ? *it : stored(column);
}

QVariant PlanRecord::stored(const QString &column) const
{
    return hasRow() ? m_row.value(column) : QVariant();
}

void PlanRecord::set(const QString &column, const QVariant &v)
{
    // The id is refused because post() uses the row's id to find the record it updates.
    if (!hasRow() || m_row.indexOf(column) < 0 || column.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
        return;
    m_edits.insert(column.toLower(), v);
}

bool PlanRecord::post()
{
    if (!hasRow() || m_edits.isEmpty())
        return true;
    QStringList sets;
    sql::Params params;
    int n = 0;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it, ++n) {
        // The name as the row spells it: only columns that the row holds get here.
        const QString column = m_row.fieldName(m_row.indexOf(it.key()));
        // Edits of postnum and chkmode give, in hash order, "postnum=:v0,chkmode=:v1"; the values
        // themselves are bound.
        const QString p = QStringLiteral(":v%1").arg(n);
        sets << column + QLatin1Char('=') + p;
        params.insert(p, *it);
    }
    params.insert(QStringLiteral(":id"), m_row.value(QStringLiteral("id")));
    // On failure the edits stay in the hash, so a later post() can try again.
    if (!sql::exec(base_db(), QStringLiteral("update plan set %1 where id=:id").arg(sets.join(QLatin1Char(','))), params))
        return false;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it)
        m_row.setValue(m_row.indexOf(it.key()), *it);
    m_edits.clear();
    return true;
}

bool PlanRecord::refresh()
{
    if (!hasRow())
        return false;
    const bool posted = post();
    // The row is read again even after a refused post; the edits are still held and value() goes
    // on showing them.
    read(id());
    return posted;
}
