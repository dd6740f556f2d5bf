/*
 * Stores a two-level tree in the base database: groups are rows of glist, items are rows of one of
 * four tables, and an item's g_id ties it to its group. A kind word selects the item table through
 * kind_table, and an unknown kind ends the item functions before any statement is built. New and
 * copied rows get a free name from unique_by, and their ids travel as text, with an empty text
 * meaning failure. The inner join in grouptree_items passes over items without a group, so
 * grouptree_adopt has to run first if those are to show up. No rows are cached here; each call
 * asks the database again.
 */
#include "core/grouptree.h"
#include "core/dm.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

QSqlDatabase base_db() { return sql::db(TDM::base_connection()); }

// Table and column names cannot be bound as parameters and are pasted into the statement text, so
// they are tested here first. An empty name or one with a leading digit, a space or a quote fails.
bool is_identifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// Has to be given the query that ran the insert, before that query runs anything else.
QString new_rowid(QSqlQuery &q)
{
    const QVariant id = q.lastInsertId();
    return id.isValid() && !id.isNull() ? id.toString() : QString();
}

} // namespace

// The result comes from a fixed set of names, which is why callers may paste it into SQL without
// is_identifier.
QString kind_table(const QString &kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("plan")) return QStringLiteral("plan");
    if (k == QLatin1String("cj")) return QStringLiteral("rule_c");
    if (k == QLatin1String("key")) return QStringLiteral("rule_key");
    if (k == QLatin1String("post")) return QStringLiteral("rule_post");
    return {};
}

int kind_recitem(const QString &kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("plan")) return rdatabase.recplan;
    if (k == QLatin1String("cj")) return rdatabase.reccj;
    if (k == QLatin1String("key")) return rdatabase.recmg;
    if (k == QLatin1String("post")) return rdatabase.recpost;
    return 0;
}

QString sql_quote(const QString &text)
{
    QString t = text;
    return t.replace(QLatin1Char('\''), QStringLiteral("''"));
}

// The statement must select a row exactly when the name bound to :v is taken; extra carries its
// other parameters. With "A" and "A(1)" taken, the rounds try "A", "A(1)" and "A(2)", and the last
// is returned. The suffix is always put on the original value, so suffixes never pile up as
// "A(1)(2)".
static QString unique_by(const QString &statement, const QString &value, const sql::Params &extra)
{
    QString candidate = value;
    for (int i = 1; i <= 1000; ++i) {
        QSqlQuery q(base_db());
        sql::Params p = extra;
        p.insert(QStringLiteral(":v"), candidate);
        if (!sql::exec(q, statement, p))
            return candidate;
        if (!q.next())
            return candidate;
        candidate = value + QLatin1Char('(') + QString::number(i) + QLatin1Char(')');
    }
    return candidate;
}

QString unique_value(const QString &table, const QString &value, const QString &column)
{
    if (!is_identifier(table) || !is_identifier(column))
        return value;
    // The two-argument arg fills both places in one pass: %1 is the column, %2 the table.
    return unique_by(QStringLiteral("select %1 from %2 where %1=:v limit 1").arg(column, table), value, {});
}

// A group name has to be free within its kind only; groups of different kinds may share one.
QString unique_groupname(const QString &kind, const QString &name)
{
    return unique_by(QStringLiteral("select g_name from glist where g_type=:k and g_name=:v limit 1"), name,
                     {{QStringLiteral(":k"), kind}});
}

// Items whose g_id names no group of this kind move to the group with the highest id. With groups
// 3 and 7, an item pointing to 5 ends up in 7.
void grouptree_adopt(const QString &kind)
{
    const QString t = kind_table(kind);
    if (t.isEmpty())
        return;
    const sql::Params k{{QStringLiteral(":k"), kind.toLower()}};
    const QVariant last =
        sql::scalar(base_db(), QStringLiteral("select g_id from glist where g_type=:k order by g_id desc limit 1"), k);
    // Without a group of this kind there is nowhere to move the items, so they stay as they are.
    if (!last.isValid() || last.isNull())
        return;
    sql::exec(base_db(),
              QStringLiteral("update %1 set g_id=:gid where g_id not in(select g_id from glist where g_type=:k)").arg(t),
              {{QStringLiteral(":gid"), last}, {QStringLiteral(":k"), kind.toLower()}});
}

QList<GroupRow> grouptree_groups(const QString &kind)
{
    QList<GroupRow> out;
    QSqlQuery q(base_db());
    if (!sql::exec(q, QStringLiteral("select g_id,g_name from glist where g_type=:k order by g_id"),
                   {{QStringLiteral(":k"), kind.toLower()}}))
        return out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

QList<ItemRow> grouptree_items(const QString &kind)
{
    QList<ItemRow> out;
    const QString t = kind_table(kind);
    if (t.isEmpty())
        return out;
    QSqlQuery q(base_db());
    // Sorting by g_id first keeps the items of one group together, in the same group order as
    // grouptree_groups.
    if (!sql::exec(q, QStringLiteral("select glist.g_id,glist.g_name,%1.id,%1.name from glist inner join %1 on "
                                     "glist.g_id=%1.g_id order by glist.g_id,%1.name")
                          .arg(t)))
        return out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(2).toString(), q.value(3).toString(), q.value(1).toString()});
    return out;
}

QString group_add(const QString &kind, const QString &name)
{
    const QString n = unique_groupname(kind, name);
    QSqlQuery q(base_db());
    if (!sql::exec(q, QStringLiteral("insert into glist (g_name,g_type) values (:n,:k)"),
                   {{QStringLiteral(":n"), n}, {QStringLiteral(":k"), kind}}))
        return {};
    return new_rowid(q);
}

QString item_add(const QString &kind, const QString &gid, QString *name)
{
    const QString t = kind_table(kind);
    if (t.isEmpty())
        return {};
    const QString n = unique_value(t, QStringLiteral("新建项"), QStringLiteral("name"));
    QSqlQuery q(base_db());
    if (!sql::exec(q, QStringLiteral("insert into %1 (name,g_id) values (:n,:g)").arg(t),
                   {{QStringLiteral(":n"), n}, {QStringLiteral(":g"), gid}}))
        return {};
    if (name)
        *name = n;
    return new_rowid(q);
}

// The row is duplicated inside the database under the source's name, then the new row is renamed.
// Columns id, name, g_id, x give the list "name,g_id,x": id is left out so that the copy receives
// its own, and g_id puts it into the source's group.
QString item_copy(const QString &kind, const QString &sourceid, const QString &caption, QString *name)
{
    const QString t = kind_table(kind);
    if (t.isEmpty())
        return {};
    // name, then every column from the third on (id first, name second in every item table).
    const QStringList cols = sql::columns(base_db(), t);
    if (cols.size() < 2)
        return {};
    QStringList list{QStringLiteral("name")};
    for (int i = 2; i < cols.size(); ++i)
        list << cols[i];
    const QString c = list.join(QLatin1Char(','));
    QSqlQuery q(base_db());
    // An insert from a select succeeds even when no row has the source id, so the affected rows
    // are checked as well.
    if (!sql::exec(q, QStringLiteral("insert into %1(%2) select %2 from %1 where id=:id").arg(t, c),
                   {{QStringLiteral(":id"), sourceid.toLongLong()}}) ||
        q.numRowsAffected() < 1)
        return {};
    const QString newid = new_rowid(q);
    if (newid.isEmpty())
        return {};
    const QString n =
        unique_value(t, caption.isEmpty() ? QStringLiteral("新建项") : caption, QStringLiteral("name"));
    if (!sql::exec(base_db(), QStringLiteral("update %1 set name=:n where id=:id").arg(t),
                   {{QStringLiteral(":n"), n}, {QStringLiteral(":id"), newid.toLongLong()}}))
        return {};
    if (name)
        *name = n;
    return newid;
}

// The name is stored as given; a caller that wants it unique asks unique_value first.
bool item_rename(const QString &kind, const QString &id, const QString &name)
{
    const QString t = kind_table(kind);
    return !t.isEmpty() && sql::exec(base_db(), QStringLiteral("update %1 set name=:n where id=:id").arg(t),
                                     {{QStringLiteral(":n"), name}, {QStringLiteral(":id"), id.toLongLong()}});
}

bool group_rename(const QString &gid, const QString &name)
{
    return sql::exec(base_db(), QStringLiteral("update glist set g_name=:n where g_id=:g"),
                     {{QStringLiteral(":n"), name}, {QStringLiteral(":g"), gid.toLongLong()}});
}

// The gid should be a group of the same kind: grouptree_adopt would move the item out of any
// other.
bool item_move(const QString &kind, const QString &id, const QString &gid)
{
    const QString t = kind_table(kind);
    return !t.isEmpty() && sql::exec(base_db(), QStringLiteral("update %1 set g_id=:g where id=:id").arg(t),
                                     {{QStringLiteral(":g"), gid.toLongLong()}, {QStringLiteral(":id"), id.toLongLong()}});
}

// error (when asked) gets the database's answer to a refused statement.
static bool exec_told(const QString &statement, const sql::Params &p, QSqlError *error)
{
    // The query is a local object so that lastError can be read from the very statement that was
    // refused.
    QSqlQuery q(base_db());
    const bool ok = sql::exec(q, statement, p);
    if (!ok && error)
        *error = q.lastError();
    return ok;
}

bool item_delete(const QString &kind, const QString &id, QSqlError *error)
{
    const QString t = kind_table(kind);
    return !t.isEmpty() && exec_told(QStringLiteral("delete from %1 where id=:id").arg(t),
                                     {{QStringLiteral(":id"), id.toLongLong()}}, error);
}

// A group id comes without its kind here, so all four item tables are counted.
bool group_isempty(const QString &gid)
{
    for (const QString &t : {QStringLiteral("plan"), QStringLiteral("rule_c"), QStringLiteral("rule_key"),
                             QStringLiteral("rule_post")}) {
        const QVariant n = sql::scalar(base_db(), QStringLiteral("select count(*) from %1 where g_id=:g").arg(t),
                                       {{QStringLiteral(":g"), gid.toLongLong()}});
        if (n.toLongLong() > 0)
            return false;
    }
    return true;
}

// A group that still holds items is refused before any delete runs, and error is then left
// untouched; it is filled only when the database refuses the statement.
bool group_delete(const QString &gid, QSqlError *error)
{
    if (!group_isempty(gid))
        return false;
    return exec_told(QStringLiteral("delete from glist where g_id=:g"), {{QStringLiteral(":g"), gid.toLongLong()}}, error);
}


// The list needs a comma at both ends as well as between ids: ",3,12," has "3" and "12" but not
// "1", while in "3,12" neither would be found.
bool idlist_has(const QString &list, const QString &id)
{
    return list.contains(QLatin1Char(',') + id + QLatin1Char(','), Qt::CaseInsensitive);
}

// Outer commas are optional here, and order and duplicates are kept: ", 3,,12," gives "3" and
// "12".
QStringList recplansel_ids(const QString &recplansel)
{
    QStringList out;
    for (const QString &p : recplansel.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}
